// The benchmark floor: the least a Qt WebEngine program with Nuvra's two windows does.
// A main view (1320x840, shown) and an island view (220x48, frameless tool window that
// stays on top and takes no focus, created but hidden), each with a tiny static page.
// bench/startup.mjs compares the real app against this program, built in the same run;
// bench/timer.mjs with --clock --island-size [--hidden], bench/island.mjs with --clock --island-size,
// bench/db.mjs with --bridge-load.

#include "../../src/db/db.h"
#include "../../src/platform/platform.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

// The marker in each page lets the benchmark tell the two documents apart.
constexpr char kMainHtml[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>floor-main</title></head>"
    "<body style=\"margin:0;background:#0d0e10;color:#e8e8ea;font:16px sans-serif\">"
    "<p style=\"padding:24px\">floor</p></body></html>";

constexpr char kIslandHtml[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>floor-island</title></head>"
    "<body style=\"margin:0;background:transparent;color:#e8e8ea;font:13px sans-serif\">"
    "<p style=\"margin:0;padding:14px\">00:00</p></body></html>";

// With --clock the main window stays hidden and the island shows one clock that changes its
// text once a second: the least a program showing a running timer beside a hidden main
// window does, for bench/timer.mjs.
constexpr char kClockHtml[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>floor-island</title></head>"
    "<body style=\"margin:0;background:transparent;color:#e8e8ea;font:13px sans-serif\">"
    "<p id=\"clock\" style=\"margin:0;padding:14px\">00:00:00</p><script>"
    "const el=document.getElementById('clock');const t0=Date.now();"
    "const two=(n)=>String(n).padStart(2,'0');"
    "setInterval(()=>{const s=Math.floor((Date.now()-t0)/1000);"
    "el.textContent=two(Math.floor(s/3600))+':'+two(Math.floor(s/60)%60)+':'+two(s%60);},1000);"
    "</script></body></html>";

// With --bridge-load <data dir> <statements.json> the main document is the least a page
// does to load the main store's data over the app's own bridge: Qt's channel client, the
// database opened through the SQL service, the statements sent together and their rows
// made into objects, then the mark floor:loaded. No migrations, no store, no React.
constexpr char kBridgeLoadScript[] = R"JS(
new QWebChannel(qt.webChannelTransport, async (channel) => {
  const native = channel.objects.nuvra;
  const pending = new Map();
  let nextId = 1;
  // Rows become objects part by part, as they arrive, one constructor per column list.
  const makers = new Map();
  const expand = (blocks, out) => {
    for (const { columns, rows } of blocks) {
      const key = columns.join('\u0000');
      let MakeRow = makers.get(key);
      if (!MakeRow) {
        const names = [...columns];
        MakeRow = function (values) {
          for (let i = 0; i < names.length; i++) this[names[i]] = values[i];
        };
        MakeRow.prototype = Object.prototype;
        makers.set(key, MakeRow);
      }
      for (const values of rows) out.push(new MakeRow(values));
    }
  };
  native.part.connect((id, data) => expand(JSON.parse(data), pending.get(id).out));
  native.replied.connect((id, ok, data) => {
    const call = pending.get(id);
    pending.delete(id);
    if (!ok) return call.reject(new Error(data));
    const value = JSON.parse(data);
    if (call.collect) expand(value, call.out);
    call.resolve(call.collect ? call.out : value);
  });
  const invoke = (name, args, collect = false) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject, collect, out: [] });
      native.call(id, name, JSON.stringify(args));
    });
  try {
    await invoke('db_load', { connection: 'sqlite:nuvra.db' });
    await Promise.all(STATEMENTS.map((s) => invoke('db_select', s, true)));
    performance.mark('floor:loaded');
  } catch (e) {
    document.title = 'floor-failed: ' + e.message;
  }
});
)JS";

QString bridgeLoadHtml(const QString& statementsFile) {
  QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QFile statements(statementsFile);
  if (!client.open(QIODevice::ReadOnly) || !statements.open(QIODevice::ReadOnly)) return {};
  return QStringLiteral(
             "<!doctype html><html><head><meta charset=\"utf-8\"><title>floor-main</title></head>"
             "<body style=\"margin:0;background:#0d0e10\"><script>%1</script><script>const STATEMENTS = %2;%3"
             "</script></body></html>")
      .arg(QString::fromUtf8(client.readAll()), QString::fromUtf8(statements.readAll()),
           QString::fromLatin1(kBridgeLoadScript));
}

}  // namespace

int main(int argc, char** argv) {
  // The app's own choices for this machine (software drawing without a GPU, the language):
  // a floor that drew through another path would measure the path, not the app.
  nuvra::platform::prepareWebEngineEnvironment();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  // The bridge-load mode's native half, declared first so that the view goes before it.
  std::unique_ptr<nuvra::db::SqlService> sql;
  nuvra::bridge::CommandRegistry registry;
  nuvra::bridge::EventHub events;
  std::unique_ptr<nuvra::bridge::WindowBridge> bridge;

  QWebEngineView mainView;
  mainView.setWindowTitle(QStringLiteral("floor"));
  mainView.page()->setBackgroundColor(QColor(0x0d, 0x0e, 0x10));
  mainView.resize(1320, 840);
  const QStringList args = QCoreApplication::arguments();
  const qsizetype bridgeLoad = args.indexOf(QStringLiteral("--bridge-load"));
  if (bridgeLoad >= 0 && bridgeLoad + 2 < args.size()) {
    const QString dataDir = args.at(bridgeLoad + 1);
    const QString html = bridgeLoadHtml(args.at(bridgeLoad + 2));
    if (html.isEmpty()) return 2;
    sql = std::make_unique<nuvra::db::SqlService>(dataDir);
    nuvra::db::registerCommands(registry, *sql, dataDir);
    bridge = std::make_unique<nuvra::bridge::WindowBridge>(QStringLiteral("main"), registry, events);
    auto* channel = new QWebChannel(mainView.page());
    channel->registerObject(QStringLiteral("nuvra"), bridge.get());
    mainView.page()->setWebChannel(channel);
    mainView.setHtml(html);
  } else {
    mainView.setHtml(QString::fromLatin1(kMainHtml));
  }

  QWebEngineView island;
  island.setWindowTitle(QStringLiteral("floor island"));
  island.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  island.setAttribute(Qt::WA_TranslucentBackground);
  island.setAttribute(Qt::WA_ShowWithoutActivating);
  island.page()->setBackgroundColor(Qt::transparent);
  island.resize(220, 48);
  // --island-size WxH: the island's view at another size (bench/island.mjs: the app's
  // island as it is now, 488x466, with --clock).
  if (const qsizetype at = args.indexOf(QStringLiteral("--island-size")); at >= 0 && at + 1 < args.size()) {
    const QStringList size = args.at(at + 1).split(QLatin1Char('x'));
    const int width = size.value(0).toInt(), height = size.value(1).toInt();
    if (size.size() != 2 || width <= 0 || height <= 0) return 2;
    island.resize(width, height);
  }
  const bool clock = args.contains(QStringLiteral("--clock"));
  // The app loads its island's document only after the main one; here it would only take
  // the main document's processor time.
  if (!sql) island.setHtml(QString::fromLatin1(clock ? kClockHtml : kIslandHtml));
  island.winId();  // native window created, still hidden

  // --hidden (with --clock): no window shown, the clock still running in the hidden island's
  // page: the floor of a running timer whose island the user turned off.
  if (clock) {
    if (!args.contains(QStringLiteral("--hidden"))) island.show();
  } else {
    mainView.show();
  }
  return QApplication::exec();
}
