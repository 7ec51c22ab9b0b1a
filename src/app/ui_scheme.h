#pragma once

#include <QString>
#include <QWebEngineUrlSchemeHandler>

namespace nuvra::app {

// The scheme the documents are served from: nuvra-app://ui/index.html and
// nuvra-app://ui/island.html, read from the resources built into the executable. The same
// origin serves the attachments folder's files, for images and players (its policy already
// admits its own origin): nuvra-app://ui/anexos/tasks/t1/foto.png, and nothing else of the disk.
inline constexpr char kUiScheme[] = "nuvra-app";
inline constexpr char kUiHost[] = "ui";
inline constexpr char kAttachmentsPath[] = "/anexos/";

// Declares the scheme to the web engine; must run before the QApplication exists.
void registerUiScheme();

class UiSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  // `dataDir`: where the attachments folder is (empty: no files are served).
  UiSchemeHandler(QString dataDir, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  QString dataDir_;
};

}  // namespace nuvra::app
