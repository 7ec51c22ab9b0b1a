#include "shell.h"

#include "../audio/audio.h"
#include "../backup/backup.h"
#include "../files/attachments.h"
#include "../google/google.h"
#include "../notify/notify.h"
#include "../platform/platform.h"
#include "../sync/drive_remote.h"
#include "../transcribe/transcribe.h"
#include "document_view.h"
#include "save_commands.h"
#include "single_instance.h"
#include "tray.h"
#include "ui_scheme.h"

#include <QCloseEvent>
#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <thread>

namespace nuvra::app {

namespace {
constexpr char kMainLabel[] = "main";
constexpr char kIslandLabel[] = "island";
// The dark palette's background: the window never flashes white before the document paints.
const QColor kMainBackground(0x0d, 0x0e, 0x10);
constexpr std::chrono::seconds kQuitWatchdog{2};
// How many automatic copies the backups folder keeps (the page keeps the same number).
constexpr int kAutoBackupsKept = 7;
constexpr std::chrono::milliseconds kIslandLoadDelay{1500};
// The island window's logical size: every shape of the pill and its menus fit inside.
constexpr QSize kIslandSize(488, 466);

// The events the shell emits; each is declared with the commands, for the documents' check.
const QString kAppQuit = QStringLiteral("app-quit");
const QString kTray = QStringLiteral("tray");
const QString kFileDrag = QStringLiteral("file-drag");
const QString kOpenLink = QStringLiteral("open-link");
const QString kCloseNotice = QStringLiteral("close-notice");

std::uint32_t selfPid() { return static_cast<std::uint32_t>(QCoreApplication::applicationPid()); }
}  // namespace

Shell::Shell(QString dataDir, QStringList arguments)
    : dataDir_(std::move(dataDir)),
      arguments_(std::move(arguments)),
      errorLog_(dataDir_),
      sql_(dataDir_),
      focus_(events_, selfPid(), [this](const QString& error) { logError(error); }) {
  registerCommands();
}

Shell::~Shell() {
  focus_.stop();
  // Views before the profile: a page must never outlive its profile.
  delete island_.data();
  delete main_.data();
  delete profile_;
}

Shell::Claim Shell::claimInstance() {
  instance_ = std::make_unique<SingleInstance>(dataDir_);
  switch (instance_->claim(arguments_)) {
    case SingleInstance::Role::HandedOver: return Claim::HandedOver;
    case SingleInstance::Role::Failed:
      std::fprintf(stderr, "Nuvra: instância única indisponível: %s\n", qPrintable(instance_->error()));
      logError(QStringLiteral("instância única indisponível: ") + instance_->error());
      return Claim::Failed;
    case SingleInstance::Role::Primary: break;
  }
  connect(instance_.get(), &SingleInstance::argumentsReceived, this, &Shell::onSecondLaunch);
  return Claim::Primary;
}

QString Shell::start() {
  if (!dataDir_.isEmpty()) applyStagedRestore();
  registerLinkScheme();
  if (auto link = findLaunchLink(arguments_)) {
    QMutexLocker lock(&launchLinkMutex_);
    launchLink_ = *link;
  }
  profile_ = createProfile();
  if (QString error = createMainWindow(); !error.isEmpty()) return error;
  if (QString error = createIsland(); !error.isEmpty()) return error;
  createTray();
  if (!arguments_.contains(QStringLiteral("--autostart"))) showMain();
  focus_.startSampler();
  return {};
}

void Shell::applyStagedRestore() {
  // Before anything opens the database; the instance lock keeps every other copy away.
  const backup::SwapResult swap = backup::applyStagedRestore(dataDir_, QDateTime::currentSecsSinceEpoch());
  if (!swap.error.isEmpty()) logError(QStringLiteral("restauração do backup: ") + swap.error);
}

void Shell::registerLinkScheme() {
  const QString error = platform::registerLinkScheme(QCoreApplication::applicationFilePath());
  if (error.isEmpty()) return;
  std::fputs("Nuvra: não foi possível registrar o link nuvra://\n", stderr);
  logError(QStringLiteral("link nuvra://: ") + error);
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
  profile->installUrlSchemeHandler(kUiScheme, new UiSchemeHandler(dataDir_, profile));
  connect(profile, &QWebEngineProfile::downloadRequested, this, &Shell::onDownload);
  return profile;
}

void Shell::onDownload(QWebEngineDownloadRequest* download) {
  // Only a blob of the main document, named with an id the core handed out.
  const QString id = download->suggestedFileName();
  const bool ours = main_ && download->page() == main_->page() &&
                    download->url().toString().startsWith(QStringLiteral("blob:nuvra-app://ui/"));
  const QString staging = ours ? files::AttachmentStore(dataDir_).stagingPath(id) : QString();
  if (staging.isEmpty() || !uploads_->claim(id)) {
    download->cancel();
    return;
  }
  QDir().mkpath(QFileInfo(staging).absolutePath());
  download->setDownloadDirectory(QFileInfo(staging).absolutePath());
  download->setDownloadFileName(QFileInfo(staging).fileName());
  connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download, id] {
    if (!download->isFinished()) return;
    uploads_->finish(id,
                     download->state() == QWebEngineDownloadRequest::DownloadCompleted
                         ? QString()
                         : QStringLiteral("Não foi possível salvar o arquivo: ") + download->interruptReasonString());
  });
  download->accept();
}

QString Shell::createMainWindow() {
  auto* bridge = new bridge::WindowBridge(kMainLabel, commands_, events_, this);
  main_ = new DocumentView(QStringLiteral("index.html"), profile_, bridge);
  main_->setWindowTitle(QStringLiteral("Nuvra"));
  main_->page()->setBackgroundColor(kMainBackground);
  main_->resize(1320, 840);
  main_->setMinimumSize(980, 620);
  main_->installEventFilter(this);
  main_->onFileDrag([this](const QString& type, const QStringList& paths, QPointF point) {
    events_.emitTo(
        kMainLabel, kFileDrag,
        QJsonObject{{"type", type}, {"paths", QJsonArray::fromStringList(paths)}, {"x", point.x()}, {"y", point.y()}});
  });
  if (!main_->winId()) return QStringLiteral("a janela principal não pôde ser criada");
  main_->load();
  return {};
}

QString Shell::createIsland() {
  auto* bridge = new bridge::WindowBridge(kIslandLabel, commands_, events_, this);
  island_ = new DocumentView(QStringLiteral("island.html"), profile_, bridge);
  island_->setWindowTitle(QStringLiteral("Nuvra — ilha"));
  island_->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::X11BypassWindowManagerHint);
  island_->setAttribute(Qt::WA_TranslucentBackground);
  island_->setAttribute(Qt::WA_ShowWithoutActivating);
  island_->page()->setBackgroundColor(Qt::transparent);
  // Until its document sends the real measures: its size and the top centre of the primary
  // screen, so that a first showing is already where it belongs.
  island_->resize(kIslandSize);
  if (const QScreen* primary = QGuiApplication::primaryScreen())
    island_->move(primary->geometry().center().x() - kIslandSize.width() / 2, primary->geometry().top());
  // Creating the native window now (still hidden) gives the sampler its handle from the start.
  const WId handle = island_->winId();
  if (!handle) {
    // A desktop that gives no native handle (no X11): the app goes on without the island.
    logError(QStringLiteral("A ilha não pôde ser criada: a janela não tem identificador nativo."));
    return {};
  }
  platform::prepareIslandWindow(static_cast<std::uint64_t>(handle));
  platform::setIslandWindowHandle(static_cast<std::uint64_t>(handle));
  focus_.island().setHost({[island = island_](bool show) {
                             if (!island) return;
                             if (show) island->show();  // without activating: the window says so
                             else island->hide();
                           },
                           [island = island_](bool focusable) {
                             // On the toolkit's window, not the widget: changing the widget's
                             // flags would make the window anew.
                             if (QWindow* w = island ? island->windowHandle() : nullptr)
                               w->setFlag(Qt::WindowDoesNotAcceptFocus, !focusable);
                           }});
  watchScreens();
  // The island's document waits until the main one has had the machine for its start-up:
  // on two cores, starting a second page while the main one opens the database and loads
  // its data costs the window the user is looking at a tenth of a second and more, and the
  // island stays hidden until the main document asks for it anyway.
  connect(
      main_->page(), &QWebEnginePage::loadFinished, island_,
      [island = island_] { QTimer::singleShot(kIslandLoadDelay, island, [island] { island->load(); }); },
      Qt::SingleShotConnection);
  island_->installEventFilter(this);  // its showing and hiding set the monitor's pace
  focus_.startIslandMonitor();
  return {};
}

// The monitors in physical pixels: a screen's geometry keeps its origin in device pixels and
// gives its size in its own logical pixels.
static std::vector<platform::island::Monitor> currentMonitors() {
  std::vector<platform::island::Monitor> out;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    const double scale = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    out.push_back({screen->name().toStdString(),
                   {g.left(), g.top(), g.left() + int(std::lround(g.width() * scale)),
                    g.top() + int(std::lround(g.height() * scale))},
                   scale,
                   screen == primary});
  }
  return out;
}

void Shell::watchScreens() {
  const auto update = [this] { focus_.island().setMonitors(currentMonitors()); };
  const auto watch = [this, update](QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, update);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, update);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, update);
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  connect(qApp, &QGuiApplication::screenAdded, this, [watch, update](QScreen* screen) {
    watch(screen);
    update();
  });
  // Removal is reported while the screen is still listed: read the list once it is gone.
  connect(qApp, &QGuiApplication::screenRemoved, this, [this, update] { QTimer::singleShot(0, this, update); });
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, update);
  update();
}

void Shell::createTray() {
  tray_ = new Tray(this);
  if (!tray_->create()) {
    // Without a tray host there is no way back to a hidden window: closing minimises instead.
    logError(
        QStringLiteral("Bandeja do sistema indisponível: o Nuvra segue sem o ícone, e fechar a janela a minimiza."));
    return;
  }
  connect(tray_, &Tray::itemChosen, this, &Shell::onTrayItem);
  connect(tray_, &Tray::iconClicked, this, &Shell::showMain);
}

void Shell::onTrayItem(const QString& id) {
  if (id == QLatin1String("open")) {
    showMain();
    return;
  }
  if (id == QLatin1String("quit")) {
    events_.emitAll(kAppQuit);
    startQuitWatchdog();
    return;
  }
  if (id.startsWith(QLatin1String("mode:")) || id == QLatin1String("pin") || id == QLatin1String("island")) {
    // The check mark goes back to the stored state until the document answers with a new one.
    tray_->rebuild();
  } else if (id == QLatin1String("settings") || id == QLatin1String("new") || id == QLatin1String("new-todo")) {
    showMain();
  }
  events_.emitAll(kTray, id);
}

void Shell::onSecondLaunch(const QStringList& arguments) {
  const SecondLaunch what = secondLaunch(arguments);
  switch (what.action) {
    case SecondLaunch::Action::OpenLink:
      events_.emitAll(kOpenLink, what.link);
      showMain();
      break;
    case SecondLaunch::Action::Nothing: break;
    case SecondLaunch::Action::ShowMain: showMain(); break;
  }
}

void Shell::startQuitWatchdog() {
  if (quitWatchdogStarted_.exchange(true)) return;
  std::thread([] {
    std::this_thread::sleep_for(kQuitWatchdog);
    platform::exitNow(0);  // whatever the documents are doing, the user asked to quit
  }).detach();
}

bool Shell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == island_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    focus_.setIslandShown(event->type() == QEvent::Show);
    return false;
  }
  if (watched == island_ && event->type() == QEvent::WinIdChange) {
    // The web view's first page makes the toolkit create the window again, for drawing with
    // its own surface: the new one needs the island's ways and the watchers its id.
    if (const WId handle = island_->internalWinId()) {
      platform::prepareIslandWindow(static_cast<std::uint64_t>(handle));
      platform::setIslandWindowHandle(static_cast<std::uint64_t>(handle));
      focus_.island().windowRemade();
    }
    return false;
  }
  if (watched == main_ && event->type() == QEvent::Close) {
    // Closing the main window never ends the app: it lives on in the tray.
    event->ignore();
    // Without a tray host the window only minimises, and the notice, which points at the
    // tray icon, waits for a desktop that has one.
    if (!tray_ || !tray_->available()) main_->showMinimized();
    else if (closeNoticePending_) events_.emitTo(kMainLabel, kCloseNotice);
    else hideMain();
    return true;
  }
  return QObject::eventFilter(watched, event);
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

void Shell::quit() {
  // Leave the command's own stack first: the event loop ends and everything is torn down.
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void Shell::restart() {
  QStringList arguments;
  for (const QString& a : arguments_)
    if (!a.startsWith(QLatin1String("nuvra://"), Qt::CaseInsensitive)) arguments << a;
  // Stop listening first, so that no launch is handed to us on our way out; the folder's
  // lock goes with this process, and the new copy takes it then.
  if (instance_) instance_->release();
  QProcess next;
  next.setProgram(QCoreApplication::applicationFilePath());
  next.setArguments(arguments);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("NUVRA_RESTART_AFTER_PID"), QString::number(QCoreApplication::applicationPid()));
  next.setProcessEnvironment(env);
  if (!next.startDetached()) logError(QStringLiteral("Não foi possível reiniciar o Nuvra: ") + next.errorString());
  quit();
}

QString Shell::logError(const QString& message) { return errorLog_.append(message); }

void Shell::registerCommands() {
  using bridge::Args;
  using bridge::ArgType;
  using bridge::CallContext;
  using bridge::CommandResult;
  using bridge::ThreadKind;
  auto simple = [this](const char* name, auto action) {
    commands_.add(name, ThreadKind::Main, {}, [action](const Args&, const CallContext&) {
      action();
      return CommandResult::ok();
    });
  };

  using bridge::EventTarget;
  commands_.addEvent(kAppQuit, EventTarget::All);
  commands_.addEvent(kTray, EventTarget::All);
  commands_.addEvent(kOpenLink, EventTarget::All);
  commands_.addEvent(kCloseNotice, EventTarget::Main);
  commands_.addEvent(kFileDrag, EventTarget::Main);

  simple("show_main", [this] { showMain(); });
  simple("hide_main", [this] { hideMain(); });
  simple("quit_app", [this] { quit(); });
  simple("restart_app", [this] { restart(); });

  commands_.add("close_notice_pending", ThreadKind::Main, {{"pending", ArgType::Bool}},
                [this](const Args& a, const CallContext&) {
                  closeNoticePending_ = a.boolean("pending");
                  return CommandResult::ok();
                });
  commands_.add("take_launch_link", ThreadKind::Main, {}, [this](const Args&, const CallContext&) {
    QMutexLocker lock(&launchLinkMutex_);
    std::optional<QString> link = std::exchange(launchLink_, std::nullopt);
    return CommandResult::ok(link ? QJsonValue(*link) : QJsonValue());
  });
  commands_.add("log_error", ThreadKind::Main, {{"msg", ArgType::Text}}, [this](const Args& a, const CallContext&) {
    const QString error = logError(a.text("msg"));
    return error.isEmpty() ? CommandResult::ok() : CommandResult::fail(error);
  });
  db::registerCommands(commands_, sql_, dataDir_);
  backup::registerCommands(commands_, sql_, dataDir_,
                           {[](const QString& file) { return notify::revealInFileManager(file).error(); },
                            [](const QString& folder) {
                              return QDesktopServices::openUrl(QUrl::fromLocalFile(folder))
                                         ? QString()
                                         : QStringLiteral("Não foi possível abrir a pasta dos backups.");
                            }});

  notify::registerCommands(commands_, this, dataDir_, {[this](const QString& link) { onSecondLaunch({link}); }});

  registerSaveCommands(commands_, dataDir_,
                       {[this]() -> QWidget* { return main_.data(); },
                        [this](const QString& label) -> QWebEnginePage* {
                          DocumentView* view = label == QLatin1String(kMainLabel)     ? main_.data()
                                               : label == QLatin1String(kIslandLabel) ? island_.data()
                                                                                      : nullptr;
                          return view ? view->page() : nullptr;
                        }});

  focus_.registerCommands(commands_);
  uploads_ = files::registerCommands(commands_, dataDir_);
  // Sign-in opens the browser with the desktop's handler and, once connected, brings the
  // main window back (un-minimised and focused, not shown if hidden). Both on this thread.
  drive_ = google::registerCommands(
      commands_, dataDir_,
      {[this](const QString& url) {
         bool opened = false;
         QMetaObject::invokeMethod(
             this, [&] { opened = QDesktopServices::openUrl(QUrl(url)); }, Qt::BlockingQueuedConnection);
         return opened ? QString() : QStringLiteral("o sistema não tem um navegador para abrir o endereço.");
       },
       [this] {
         QMetaObject::invokeMethod(this, [this] {
           if (!main_) return;
           main_->setWindowState((main_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
           main_->raise();
           main_->activateWindow();
         });
       }});
  audio::registerCommands(commands_, events_, dataDir_);
  transcribe::registerCommands(commands_, events_, transcribe::defaultConfig(dataDir_));
  // Replication. Its Remote (the Drive transport of the signed-in account) is plugged in
  // here; without one the engine stays off.
  sync::Setup syncSetup;
  syncSetup.remote = [drive = drive_]() -> std::unique_ptr<sync::Remote> {
    if (!drive || !drive->auth()->status().connected) return nullptr;
    return std::make_unique<sync::DriveRemote>(drive);
  };
  syncSetup.version = QCoreApplication::applicationVersion();
  // The same copies, names and count as the page's automatic backups.
  syncSetup.backupBeforeFirstSync = [this] {
    return sync::backupCopy(sql_, dataDir_, true, QDateTime::currentDateTime(), kAutoBackupsKept);
  };
  syncSetup.dailyBackup = [this] {
    if (const QString error = sync::backupCopy(sql_, dataDir_, false, QDateTime::currentDateTime(), kAutoBackupsKept);
        !error.isEmpty())
      logError(QStringLiteral("backup automático: ") + error);
  };
  syncSetup.log = [this](const QString& note) { logError(note); };
  syncSetup.takeRestoreMarker = [this] { return backup::takeRestoreMarker(dataDir_); };
  sync_ = sync::registerCommands(commands_, events_, sql_, dataDir_, std::move(syncSetup));
  commands_.add("tray_update", ThreadKind::Main, {{"state", ArgType::Object}},
                [this](const Args& a, const CallContext&) {
                  QString error;
                  const std::optional<TrayState> state = trayStateFromJson(a.object("state"), &error);
                  if (!state) return CommandResult::fail(error);
                  if (tray_) tray_->setState(*state);
                  return CommandResult::ok();
                });
}

}  // namespace nuvra::app
