// Stand-ins for the desktop programs the app talks to, for the end-to-end tests:
//   nuvra_test_desktop file-manager <log>   owns org.freedesktop.FileManager1 on the session
//                                           bus and appends each ShowItems call's URIs to <log>
//   nuvra_test_desktop drag <path>...       a window titled "Arrastar arquivos" that starts a
//                                           drag of those files when the mouse is pressed in it
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class FileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  explicit FileManager(QString log) : log_(std::move(log)) {}

 public slots:
  void ShowItems(const QStringList& uris, const QString&) {
    QFile file(log_);
    if (file.open(QIODevice::Append)) file.write((uris.join('\n') + '\n').toUtf8());
  }
  void ShowFolders(const QStringList& uris, const QString& startup) { ShowItems(uris, startup); }

 private:
  QString log_;
};

class DragSource : public QWidget {
 public:
  explicit DragSource(QStringList paths) : paths_(std::move(paths)) {
    setWindowTitle(QStringLiteral("Arrastar arquivos"));
    resize(160, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths_) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    std::printf("drop %d\n", int(done));
    std::fflush(stdout);
  }

 private:
  QStringList paths_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.value(0) == QLatin1String("file-manager") && args.size() == 2) {
    FileManager manager(args[1]);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
      std::fprintf(stderr, "file-manager: %s\n", qPrintable(bus.lastError().message()));
      return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
  }
  if (args.value(0) == QLatin1String("drag") && args.size() >= 2) {
    DragSource source(args.mid(1));
    source.show();
    return app.exec();
  }
  std::fprintf(stderr, "uso: nuvra_test_desktop file-manager <registro> | drag <arquivo>...\n");
  return 2;
}

#include "desktop_standins.moc"
