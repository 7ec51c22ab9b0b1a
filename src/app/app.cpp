#include "app.h"

#include "../platform/platform.h"
#include "app_icon.h"
#include "shell.h"
#include "ui_scheme.h"
#include "version.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace nuvra::app {

namespace {

// A restarted copy waits for the old process to be gone, so that the two never hold the
// database or the web profile at the same time.
void waitForPreviousProcess() {
  const QByteArray pidText = qgetenv("NUVRA_RESTART_AFTER_PID");
  if (pidText.isEmpty()) return;
  qunsetenv("NUVRA_RESTART_AFTER_PID");
  platform::closeInheritedDescriptors();
  bool ok = false;
  const qint64 pid = pidText.toLongLong(&ok);
  if (!ok || pid <= 1) return;
  for (int i = 0; i < 200 && platform::processExists(pid); ++i) QThread::msleep(50);
}

}  // namespace

int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", kProductName, kVersion);
      return 0;
    }
    if (std::strcmp(argv[i], "--bridge-manifest") == 0) {
      // For the build's own checks: the commands as the documents must call them.
      Shell shell({}, {});
      std::printf("%s\n", QJsonDocument(shell.commands().manifest()).toJson(QJsonDocument::Indented).constData());
      return 0;
    }
  }

  waitForPreviousProcess();
  platform::keepFreedMemoryForReuse();
  platform::prepareWebEngineEnvironment();
  registerUiScheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication qtApp(argc, argv);
  QApplication::setApplicationName(kProductName);
  QApplication::setApplicationVersion(kVersion);
  QApplication::setOrganizationDomain("quorin.com");
  QApplication::setDesktopFileName("nuvra");
  // The process lives on in the tray when its windows are hidden.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(appIcon());

  QString dataDir = platform::appDataDirectory();
  if (!dataDir.isEmpty() && !platform::ensureDirectory(dataDir)) dataDir.clear();

  Shell shell(dataDir, QCoreApplication::arguments().mid(1));
  switch (shell.claimInstance()) {
    case Shell::Claim::HandedOver: return 0;
    // Two apps on one folder undo each other's writes: no second app, whatever happens.
    case Shell::Claim::Failed: return 1;
    case Shell::Claim::Primary: break;
  }
  if (QString error = shell.start(); !error.isEmpty()) {
    std::fprintf(stderr, "erro ao iniciar o Nuvra: %s\n", qPrintable(error));
    shell.logError(QStringLiteral("erro ao iniciar o Nuvra: ") + error);
    return 1;
  }
  return QApplication::exec();
}

}  // namespace nuvra::app
