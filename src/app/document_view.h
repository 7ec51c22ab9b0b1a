#pragma once

#include <QWebEnginePage>
#include <QWebEngineView>

class QWebChannel;

namespace nuvra::bridge {
class WindowBridge;
}

namespace nuvra::app {

// A page that only ever shows our own documents. Anything else the user follows (a link
// in a note, say) opens in the system browser, so that no outside page is ever loaded
// where the bridge can be reached. Only our documents get the bridge and the clipboard.
class DocumentPage : public QWebEnginePage {
  Q_OBJECT
 public:
  // `bridge` is published as "nuvra" to our documents.
  DocumentPage(QWebEngineProfile* profile, QObject* bridge, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  // Gives the document about to show the bridge and the clipboard, or takes them away.
  void admit(const QUrl& url);

  QWebChannel* channel_;
};

// A top-level web view showing one of our documents with its bridge published.
class DocumentView : public QWebEngineView {
  Q_OBJECT
 public:
  DocumentView(const QString& document, QWebEngineProfile* profile, bridge::WindowBridge* bridge,
               QWidget* parent = nullptr);

  // Starts loading the document (once).
  void load();

 private:
  QString document_;
  bool loading_ = false;
};

// The address of a document served from the executable's resources.
QUrl documentUrl(const QString& document);

}  // namespace nuvra::app
