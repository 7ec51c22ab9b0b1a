#include "shell.h"

#include "../platform/platform.h"
#include "document_view.h"
#include "ui_scheme.h"

#include <QColor>
#include <QWebEngineProfile>

namespace nuvra::app {

namespace {
constexpr char kMainLabel[] = "main";
constexpr char kIslandLabel[] = "island";
// The dark palette's background: the window never flashes white before the document paints.
const QColor kMainBackground(0x0d, 0x0e, 0x10);
}  // namespace

Shell::Shell(QString dataDir, QStringList arguments)
    : dataDir_(std::move(dataDir)), arguments_(std::move(arguments)), sql_(dataDir_) {
  registerCommands();
}

Shell::~Shell() {
  // Views before the profile: a page must never outlive its profile.
  delete island_.data();
  delete main_.data();
  delete profile_;
}

QWebEngineProfile* Shell::createProfile() {
  QWebEngineProfile* profile = nullptr;
  if (dataDir_.isEmpty()) {
    profile = new QWebEngineProfile();  // nowhere to keep anything: an off-the-record profile
  } else {
    profile = new QWebEngineProfile(QStringLiteral("nuvra"));
    profile->setPersistentStoragePath(dataDir_ + "/webview");
    profile->setCachePath(dataDir_ + "/webview/cache");
  }
  profile->installUrlSchemeHandler(kUiScheme, new UiSchemeHandler(profile));
  return profile;
}

QString Shell::createIsland() {
  auto* bridge = new bridge::WindowBridge(kIslandLabel, commands_, events_, this);
  island_ = new DocumentView(QStringLiteral("island.html"), profile_, bridge);
  island_->setWindowTitle(QStringLiteral("Nuvra — ilha"));
  island_->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus);
  island_->setAttribute(Qt::WA_TranslucentBackground);
  island_->setAttribute(Qt::WA_ShowWithoutActivating);
  island_->page()->setBackgroundColor(Qt::transparent);
  island_->resize(220, 48);
  // Creating the native window now (still hidden) gives the sampler its handle from the start.
  const WId handle = island_->winId();
  if (!handle) return QStringLiteral("a janela da ilha não tem identificador nativo");
  platform::setIslandWindowHandle(static_cast<std::uint64_t>(handle));
  return {};
}

QString Shell::start() {
  profile_ = createProfile();

  auto* mainBridge = new bridge::WindowBridge(kMainLabel, commands_, events_, this);
  main_ = new DocumentView(QStringLiteral("index.html"), profile_, mainBridge);
  main_->setWindowTitle(QStringLiteral("Nuvra"));
  main_->page()->setBackgroundColor(kMainBackground);
  main_->resize(1320, 840);
  main_->setMinimumSize(980, 620);
  main_->winId();  // created now, hidden, like the island: shown below unless in the background

  if (QString error = createIsland(); !error.isEmpty()) return error;

  if (!arguments_.contains(QStringLiteral("--autostart"))) showMain();
  return {};
}

void Shell::showMain() {
  if (!main_) return;
  main_->show();
  main_->setWindowState((main_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  main_->raise();
  main_->activateWindow();
}

void Shell::hideMain() {
  if (main_) main_->hide();
}

void Shell::registerCommands() {
  using bridge::Args;
  using bridge::CallContext;
  using bridge::CommandResult;
  using bridge::ThreadKind;

  commands_.add("show_main", ThreadKind::Main, {}, [this](const Args&, const CallContext&) {
    showMain();
    return CommandResult::ok();
  });
  commands_.add("hide_main", ThreadKind::Main, {}, [this](const Args&, const CallContext&) {
    hideMain();
    return CommandResult::ok();
  });
  db::registerCommands(commands_, sql_, dataDir_);
}

}  // namespace nuvra::app
