/*
 * Tests the lifecycle rules as tables. Tray states are turned into menus, which render flattens
 * into one string per entry, and compared against a per-case head followed by the shared kTail.
 * Other tables cover cutText, JSON parsing of the tray state, launch arguments and error-log
 * lines. The ErrorLog tests use a temporary directory and a clock fixed to one instant, so the
 * written bytes can be compared exactly.
 */
#include "lifecycle.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "test_support.h"

using namespace nuvra::app;

namespace {

// One line per entry: "id: label" with [x]/[ ] for check items, (off) when disabled,
// "--" for separators and children indented.
QStringList render(const std::vector<MenuEntry>& menu, const QString& indent = {}) {
  // Submenu children are rendered recursively, two spaces deeper, directly after their parent's
  // line. A nested menu therefore shows as an indented block.
  QStringList out;
  for (const MenuEntry& e : menu) {
    switch (e.kind) {
      case MenuEntry::Kind::Separator: out << indent + "--"; break;
      case MenuEntry::Kind::Submenu:
        out << indent + e.id + ": " + e.label + " >";
        out << render(e.children, indent + "  ");
        break;
      case MenuEntry::Kind::Check: out << indent + (e.checked ? "[x] " : "[ ] ") + e.id + ": " + e.label; break;
      case MenuEntry::Kind::Item: out << indent + e.id + ": " + e.label + (e.enabled ? "" : " (off)"); break;
    }
  }
  return out;
}

// This tail assumes the default island flags (shown true, pinned false). Every case uses idle or
// running, which leave those flags untouched.
const QStringList kTail = {"new-todo: Novo to-do",
                           "--",
                           "[x] island: Mostrar ilha",
                           "recenter: Recentralizar ilha",
                           "[ ] pin: Fixar ilha no centro",
                           "--",
                           "open: Abrir o Nuvra",
                           "settings: Configurações",
                           "--",
                           "quit: Sair do Nuvra"};

struct MenuCase {
  const char* name;
  TrayState state;
  QStringList head;  // what comes before the common tail
  QString tooltip;
};

// With this, gtest prints a failing case by its name rather than as raw bytes.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class TrayMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(TrayMenu, IsBuiltFromTheState) {
  const MenuCase& c = GetParam();
  EXPECT_EQ(render(trayMenu(c.state)), c.head + kTail);
  EXPECT_EQ(trayTooltip(c.state), c.tooltip);
}

// The time is fixed at "1h 05m", so the info line and the tooltip differ between cases only in
// title and mode.
TrayState running(QString title, QString mode, std::optional<QString> program) {
  TrayState s;
  s.running = true;
  s.title = title;
  s.time = "1h 05m";
  s.mode = mode;
  s.programName = program;
  return s;
}

TrayState idle(std::optional<QString> lastTask) {
  TrayState s;
  s.lastTask = lastTask;
  return s;
}

// The info line keeps the first 40 scalars, then doubles "&", giving "Capa && … So…". The
// tooltip's limit is 60, so all 50 characters show there, with a single "&".
const QString k50 = "Capa & contracapa do livro da Editora Sol — versão";  // 50 characters

// In last_task_cut_at_36 the first 36 scalars end on the space after "marca", which is why "…"
// follows a space. In the last case the program name is cut to 30 scalars before its "&" is
// doubled.
INSTANTIATE_TEST_SUITE_P(
    Table, TrayMenu,
    ::testing::Values(
        MenuCase{"nothing_running", idle(std::nullopt), {"new: Nova tarefa"}, "Nuvra · nada rodando"},
        MenuCase{"nothing_running_with_last_task",
                 idle(QString("Logo da padaria & café")),
                 {"new: Nova tarefa", "toggle: Retomar “Logo da padaria && café”"},
                 "Nuvra · nada rodando"},
        MenuCase{"last_task_cut_at_36",
                 idle(QString("Identidade visual completa da marca nova")),
                 {"new: Nova tarefa", "toggle: Retomar “Identidade visual completa da marca …”"},
                 "Nuvra · nada rodando"},
        MenuCase{"running_with_program",
                 running("Cartaz", "program", QString("Photoshop")),
                 {"info: Cartaz · 1h 05m (off)", "mode: Modo de contagem >", "  [ ] mode:all: Todo o tempo",
                  "  [ ] mode:focus: Apps de foco", "  [x] mode:program: Só no Photoshop", "toggle: Pausar",
                  "done: Finalizar tarefa"},
                 "Nuvra · Cartaz · 1h 05m"},
        MenuCase{"running_without_program",
                 running("Cartaz", "focus", std::nullopt),
                 {"info: Cartaz · 1h 05m (off)", "mode: Modo de contagem >", "  [ ] mode:all: Todo o tempo",
                  "  [x] mode:focus: Apps de foco", "toggle: Pausar", "done: Finalizar tarefa"},
                 "Nuvra · Cartaz · 1h 05m"},
        MenuCase{
            "fifty_characters_with_ampersand",
            running(k50, "all", QString("Adobe Illustrator & Photoshop CC 2025 Extended")),
            {"info: Capa && contracapa do livro da Editora So… · 1h 05m (off)", "mode: Modo de contagem >",
             "  [x] mode:all: Todo o tempo", "  [ ] mode:focus: Apps de foco",
             "  [ ] mode:program: Só no Adobe Illustrator && Photoshop …", "toggle: Pausar", "done: Finalizar tarefa"},
            "Nuvra · " + k50 + " · 1h 05m"}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

// Each 🙂 is a surrogate pair. Three of them are 6 units but only 3 scalars, so nothing is cut;
// four are cut after the third. The 61-character title loses its last "a" in the tooltip.
TEST(TrayMenuText, CutsCountScalarValuesNotCodeUnits) {
  EXPECT_EQ(cutText("🙂🙂🙂", 3), "🙂🙂🙂");
  EXPECT_EQ(cutText("🙂🙂🙂🙂", 3), "🙂🙂🙂…");
  EXPECT_EQ(cutText("", 3), "");
  TrayState s = running(QString(61, QChar('a')), "all", std::nullopt);
  EXPECT_EQ(trayTooltip(s), "Nuvra · " + QString(60, QChar('a')) + "… · 1h 05m");
}

TEST(TrayState, ReadFromTheDocumentsJson) {
  QString error;
  auto s = trayStateFromJson(QJsonDocument::fromJson(R"({"running":true,"title":"A","time":"5m","mode":"program",
      "programName":"Figma","lastTask":null,"islandShown":false,"islandPinned":true})")
                                 .object(),
                             &error);
  ASSERT_TRUE(s) << error.toStdString();
  EXPECT_TRUE(s->running);
  EXPECT_EQ(s->programName, QString("Figma"));
  EXPECT_EQ(s->lastTask, std::nullopt);
  EXPECT_FALSE(s->islandShown);
  EXPECT_TRUE(s->islandPinned);

  // An empty object parses to a state equal to the default-constructed one.
  EXPECT_EQ(trayStateFromJson({}, &error), TrayState{});  // every field has a default
  // A string where a boolean belongs fails, and the message quotes the field name.
  EXPECT_FALSE(trayStateFromJson(QJsonDocument::fromJson(R"({"running":"sim"})").object(), &error));
  EXPECT_EQ(error, "O estado da bandeja é inválido: “running” deve ser verdadeiro ou falso.");
  EXPECT_FALSE(trayStateFromJson(QJsonDocument::fromJson(R"({"programName":3})").object(), &error));
  EXPECT_EQ(error, "O estado da bandeja é inválido: “programName” deve ser um texto ou nulo.");
}

// These cases show that the prefix matches in any case and the first link wins. "nuvra:/" with one
// slash is no link, and "--autostartx" is not taken for "--autostart".
TEST(LaunchArguments, LinkAndSecondLaunch) {
  struct Case {
    QStringList args;
    std::optional<QString> link;
    SecondLaunch::Action action;
  } cases[] = {
      {{}, std::nullopt, SecondLaunch::Action::ShowMain},
      {{"--autostart"}, std::nullopt, SecondLaunch::Action::Nothing},
      {{"--autostart", "NUVRA://abrir/tarefa/1"}, QString("NUVRA://abrir/tarefa/1"), SecondLaunch::Action::OpenLink},
      {{"x", "Nuvra://a", "nuvra://b"}, QString("Nuvra://a"), SecondLaunch::Action::OpenLink},
      {{"nuvra:/quase"}, std::nullopt, SecondLaunch::Action::ShowMain},
      {{"--autostartx"}, std::nullopt, SecondLaunch::Action::ShowMain},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findLaunchLink(c.args), c.link) << c.args.join(' ').toStdString();
    const SecondLaunch s = secondLaunch(c.args);
    EXPECT_EQ(s.action, c.action) << c.args.join(' ').toStdString();
    if (c.link) {
      EXPECT_EQ(s.link, *c.link);
    }
  }
}

TEST(ErrorLogLine, DateTimeUtcAndOneLine) {
  // The milliseconds are dropped. "\r\n" becomes two spaces, and the final "\n" becomes a space
  // before the line feed that ends every line.
  const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
  EXPECT_EQ(errorLogLine(when, "gravação: falhou\r\nna linha 2\n"),
            "2026-03-04 05:06:07 UTC gravação: falhou  na linha 2 \n");
  // 23:00 at three hours behind UTC is 02:00 UTC, on the next day.
  const QDateTime saoPaulo(QDate(2026, 3, 4), QTime(23, 0), Qt::OffsetFromUTC, -3 * 3600);
  EXPECT_EQ(errorLogLine(saoPaulo, "x"), "2026-03-05 02:00:00 UTC x\n");
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

TEST(ErrorLog, RotatesOnlyPastTheLimitAndKeepsOneOldGeneration) {
  QTemporaryDir dir;
  const QDateTime fixed(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);
  ErrorLog log(dir.path(), [&] { return fixed; });
  const QString path = dir.path() + "/erros.log";
  const QString old = path + ".old";

  // This overwrites the log with exactly `size` bytes, so the rotation threshold can be tested at
  // any byte count.
  auto fill = [&](qint64 size) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(size, 'x'));
  };

  // At exactly kRotateAbove bytes no rotation happens, because the test in append is strictly
  // greater.
  fill(ErrorLog::kRotateAbove);  // exactly at the limit: still appended to
  EXPECT_EQ(log.append("a"), "");
  EXPECT_FALSE(QFile::exists(old));
  EXPECT_TRUE(readAll(path).endsWith("2026-12-15 10:00:00 UTC a\n"));

  {
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("geração antiga");
  }
  // 300000 is above 262144, so the file becomes ".old", replacing the text written just before.
  // The new file then holds only the new line.
  fill(300 * 1000);  // 300 KB: becomes the previous generation, replacing the older one
  EXPECT_EQ(log.append("b"), "");
  EXPECT_EQ(readAll(path), "2026-12-15 10:00:00 UTC b\n");
  EXPECT_EQ(readAll(old).size(), 300 * 1000);
}

TEST(ErrorLog, ARunawayMessageKeepsItsFirstCharactersOnOneLine) {
  const QDateTime fixed(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);
  const QString stamp = "2026-12-15 10:00:00 UTC ";
  const int max = ErrorLog::kMaxMessage;
  const QString emoji = QString::fromUtf8("😀");
  struct Case {
    const char* name;
    QString message;
    QString expected;  // the line without its stamp
  } cases[] = {
      {"ten megabytes", QString(10'000'000, 'x'), QString(max, 'x') + "…\n"},
      {"exactly the limit", QString(max, 'y'), QString(max, 'y') + "\n"},
      // Each emoji is two UTF-16 units: a cut counted in units would split the last one.
      {"emoji across the limit", "a" + emoji.repeated(max), "a" + emoji.repeated(max - 1) + "…\n"},
      {"line breaks flattened, cut counted before", "a\r\nb" + QString(max, 'z'),
       "a  b" + QString(max - 4, 'z') + "…\n"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh directory, so the file holds just that case's single line.
    QTemporaryDir dir;
    ErrorLog log(dir.path(), [&] { return fixed; });
    EXPECT_EQ(log.append(c.message), "") << c.name;
    const QByteArray written = readAll(log.path());
    EXPECT_EQ(written, (stamp + c.expected).toUtf8()) << c.name;
  }
}

TEST(ErrorLog, FailuresAreAnsweredNotSwallowed) {
  // Opening a file under this path fails, and the answer carries the fixed prefix and the file
  // error. An empty directory name is refused before any file is touched.
  ErrorLog log("/proc/nao-existe");
  const QString error = log.append("x");
  EXPECT_TRUE(error.startsWith("Não foi possível gravar o registro de erros: ")) << error.toStdString();
  EXPECT_FALSE(ErrorLog("").append("x").isEmpty());
}

}  // namespace
