#include "document_view.h"

#include "../bridge/bridge.h"
#include "ui_scheme.h"

#include <QChildEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <cstdio>
#include <utility>

namespace nuvra::app {

QUrl documentUrl(const QString& document) {
  QUrl url;
  url.setScheme(kUiScheme);
  url.setHost(kUiHost);
  url.setPath("/" + document);
  return url;
}

namespace {
bool isOurs(const QUrl& url) {
  return url.scheme() == QLatin1String(kUiScheme) && url.host() == QLatin1String(kUiHost);
}
bool isWebLink(const QUrl& url) {
  return url.scheme() == "http" || url.scheme() == "https" || url.scheme() == "mailto";
}

// The engine commits about: addresses (about:blank from a link, location.replace, a meta
// refresh) without asking acceptNavigationRequest, so the document could be replaced and
// its unfinished work lost. The page's own navigate event comes first for every navigation
// a document starts; cancelled there, nothing is unloaded. It runs in a world of its own,
// where the page's script cannot reach the listener. Web links go on to
// acceptNavigationRequest, which hands them to the system browser.
QWebEngineScript navigationGuard() {
  QWebEngineScript script;
  script.setName(QStringLiteral("nuvra-navigation-guard"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(QStringLiteral(R"JS(
(() => {
  if (typeof navigation === 'undefined') return;
  navigation.addEventListener('navigate', (event) => {
    if (event.downloadRequest !== null) return;
    const url = new URL(event.destination.url);
    const ours = url.protocol === '%1:' && url.host === '%2';
    const web = url.protocol === 'http:' || url.protocol === 'https:' || url.protocol === 'mailto:';
    if (!ours && !web) event.preventDefault();
  });
})();
)JS")
                           .arg(QLatin1String(kUiScheme), QLatin1String(kUiHost)));
  return script;
}
// Stands in for the window that window.open or a target=_blank link asks for. Its first
// navigation is refused before anything is requested, and a web address goes to the system
// browser as it is. A window opened with no address gets no navigation: it goes in a while.
class WindowCatcher : public QWebEnginePage {
 public:
  WindowCatcher(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    QTimer::singleShot(std::chrono::seconds(10), this, &QObject::deleteLater);
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isMainFrame) return false;
    if (isWebLink(url)) QDesktopServices::openUrl(url);
    deleteLater();
    return false;
  }
};
}  // namespace

DocumentPage::DocumentPage(QWebEngineProfile* profile, QObject* bridge, QObject* parent)
    : QWebEnginePage(profile, parent), channel_(new QWebChannel(this)) {
  channel_->registerObject(QStringLiteral("nuvra"), bridge);
  scripts().insert(navigationGuard());
  // Whatever started a navigation, a document that is not ours never keeps the bridge.
  connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus && !isOurs(info.url())) admit(info.url());
  });
  connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
    if (!isOurs(url)) admit(url);
  });
}

void DocumentPage::admit(const QUrl& url) {
  const bool ours = isOurs(url);
  setWebChannel(ours ? channel_ : nullptr);
  // "Copiar nome" and the editor's paste go through the page's clipboard API.
  settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, ours);
  settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, ours);
}

bool DocumentPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (isOurs(url)) {
    if (isMainFrame) admit(url);
    return true;
  }
  if (isMainFrame && type == NavigationTypeLinkClicked && isWebLink(url)) QDesktopServices::openUrl(url);
  return false;
}

QWebEnginePage* DocumentPage::createWindow(WebWindowType) { return new WindowCatcher(profile(), this); }

void DocumentPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                            const QString& source) {
  if (level == ErrorMessageLevel)
    std::fprintf(stderr, "js: %s (%s:%d)\n", qPrintable(message), qPrintable(source), line);
}

DocumentView::DocumentView(const QString& document, QWebEngineProfile* profile, bridge::WindowBridge* bridge,
                           QWidget* parent)
    : QWebEngineView(parent), document_(document) {
  setPage(new DocumentPage(profile, bridge, this));
  // Menus are the documents' own; the engine's (Back, Reload, Inspect) has no place here.
  setContextMenuPolicy(Qt::NoContextMenu);
}

void DocumentView::onFileDrag(FileDragHandler handler) {
  fileDrag_ = std::move(handler);
  // The engine draws into a child widget that receives the drags; it may already be there.
  for (QObject* child : children())
    if (child->isWidgetType()) child->installEventFilter(this);
}

void DocumentView::childEvent(QChildEvent* event) {
  QWebEngineView::childEvent(event);
  if (fileDrag_ && event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
}

namespace {

// The local files a drag carries; empty when it carries anything else too (text, a web image).
QStringList localFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    paths << QDir::cleanPath(url.toLocalFile());
  }
  return paths;
}

}  // namespace

bool DocumentView::eventFilter(QObject* watched, QEvent* event) {
  if (!fileDrag_) return QWebEngineView::eventFilter(watched, event);
  const qreal scale = devicePixelRatioF();
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const QStringList paths = localFiles(drag->mimeData());
      if (paths.isEmpty()) break;
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      dragging_ = true;
      fileDrag_(QStringLiteral("over"), paths, drag->position() * scale);
      return true;
    }
    case QEvent::DragLeave:
      if (!std::exchange(dragging_, false)) break;
      fileDrag_(QStringLiteral("leave"), {}, {});
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList paths = localFiles(drop->mimeData());
      if (paths.isEmpty()) break;
      dragging_ = false;
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      fileDrag_(QStringLiteral("drop"), paths, drop->position() * scale);
      return true;
    }
    default: break;
  }
  return QWebEngineView::eventFilter(watched, event);
}

void DocumentView::load() {
  if (std::exchange(loading_, true)) return;
  setUrl(documentUrl(document_));
}

}  // namespace nuvra::app
