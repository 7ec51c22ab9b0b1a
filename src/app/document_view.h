#pragma once

#include <QPointF>
#include <QStringList>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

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

  // Files dragged from the desktop over the view: "over" while they move, "leave", "drop";
  // the paths of the local files and the point in physical pixels of the view. Such drags are
  // the document's through this handler only: the page gets no paths from the engine.
  using FileDragHandler = std::function<void(const QString& type, const QStringList& paths, QPointF point)>;
  void onFileDrag(FileDragHandler handler);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  QString document_;
  bool loading_ = false;
  FileDragHandler fileDrag_;
  bool dragging_ = false;
};

// The address of a document served from the executable's resources.
QUrl documentUrl(const QString& document);

}  // namespace nuvra::app
