#include "app.h"

#include "../platform/platform.h"
#include "shell.h"
#include "ui_scheme.h"
#include "version.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>
#include <cstring>

namespace nuvra::app {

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

  platform::keepFreedMemoryForReuse();
  platform::prepareWebEngineEnvironment();
  registerUiScheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication qtApp(argc, argv);
  QApplication::setApplicationName(kProductName);
  QApplication::setApplicationVersion(kVersion);
  QApplication::setOrganizationDomain("quorin.com");
  QApplication::setDesktopFileName("nuvra");

  QString dataDir = platform::appDataDirectory();
  if (!dataDir.isEmpty() && !platform::ensureDirectory(dataDir)) dataDir.clear();

  Shell shell(dataDir, QCoreApplication::arguments().mid(1));
  if (QString error = shell.start(); !error.isEmpty()) {
    std::fprintf(stderr, "erro ao iniciar o Nuvra: %s\n", qPrintable(error));
    return 1;
  }
  return QApplication::exec();
}

}  // namespace nuvra::app
