// The benchmark floor: the least a Qt WebEngine program with Nuvra's two windows does.
// A main view (1320x840, shown) and an island view (220x48, frameless tool window that
// stays on top and takes no focus, created but hidden), each with a tiny static page.
// bench/startup.mjs compares the real app against this program, built in the same run;
// bench/timer.mjs starts it with --clock.

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  QWebEngineView mainView;
  mainView.setWindowTitle(QStringLiteral("floor"));
  mainView.page()->setBackgroundColor(QColor(0x0d, 0x0e, 0x10));
  mainView.resize(1320, 840);
  mainView.setHtml(QString::fromLatin1(kMainHtml));

  QWebEngineView island;
  island.setWindowTitle(QStringLiteral("floor island"));
  island.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                        Qt::WindowDoesNotAcceptFocus);
  island.setAttribute(Qt::WA_TranslucentBackground);
  island.setAttribute(Qt::WA_ShowWithoutActivating);
  island.page()->setBackgroundColor(Qt::transparent);
  island.resize(220, 48);
  const bool clock = QCoreApplication::arguments().contains(QStringLiteral("--clock"));
  island.setHtml(QString::fromLatin1(clock ? kClockHtml : kIslandHtml));
  island.winId();  // native window created, still hidden

  if (clock)
    island.show();
  else
    mainView.show();
  return QApplication::exec();
}
