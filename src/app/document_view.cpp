#include "document_view.h"

#include "../bridge/bridge.h"
#include "ui_scheme.h"

#include <QDesktopServices>
#include <QWebChannel>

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
bool isOurs(const QUrl& url) { return url.scheme() == QLatin1String(kUiScheme) && url.host() == QLatin1String(kUiHost); }
bool isWebLink(const QUrl& url) { return url.scheme() == "http" || url.scheme() == "https" || url.scheme() == "mailto"; }
}  // namespace

bool DocumentPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (isOurs(url)) return true;
  if (!isMainFrame) return false;
  if (type == NavigationTypeLinkClicked && isWebLink(url)) QDesktopServices::openUrl(url);
  return false;
}

QWebEnginePage* DocumentPage::createWindow(WebWindowType) {
  // A throw-away page catches the address a window.open or target=_blank link wanted and
  // hands web addresses to the system browser.
  auto* catcher = new QWebEnginePage(profile(), this);
  connect(catcher, &QWebEnginePage::urlChanged, catcher, [catcher](const QUrl& url) {
    if (isWebLink(url)) QDesktopServices::openUrl(url);
    catcher->deleteLater();
  });
  return catcher;
}

void DocumentPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                            const QString& source) {
  if (level == ErrorMessageLevel)
    std::fprintf(stderr, "js: %s (%s:%d)\n", qPrintable(message), qPrintable(source), line);
}

DocumentView::DocumentView(const QString& document, QWebEngineProfile* profile, bridge::WindowBridge* bridge,
                           QWidget* parent)
    : QWebEngineView(parent), document_(document) {
  auto* page = new DocumentPage(profile, this);
  auto* channel = new QWebChannel(page);
  channel->registerObject(QStringLiteral("nuvra"), bridge);
  page->setWebChannel(channel);
  setPage(page);
  // Menus are the documents' own; the engine's (Back, Reload, Inspect) has no place here.
  setContextMenuPolicy(Qt::NoContextMenu);
}

void DocumentView::load() {
  if (std::exchange(loading_, true)) return;
  setUrl(documentUrl(document_));
}

}  // namespace nuvra::app
