#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace nuvra::app {

// The scheme the documents are served from: nuvra-app://ui/index.html and
// nuvra-app://ui/island.html, read from the resources built into the executable.
inline constexpr char kUiScheme[] = "nuvra-app";
inline constexpr char kUiHost[] = "ui";

// Declares the scheme to the web engine; must run before the QApplication exists.
void registerUiScheme();

class UiSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace nuvra::app
