/*
 * Tests the command bridge end to end. They cover table-driven argument checking, dispatch
 * failures and their exact error texts, the manifest, where each thread kind runs and where its
 * reply lands, event delivery and order across threads, and JSON text passing through
 * `WindowBridge`. Replies from off-thread work are queued to the test's thread, so those tests
 * poll with `waitUntil` and sometimes call `processEvents` to flush what is still queued. The
 * `Reply` collector records how many replies arrived and on which thread, so each test can assert
 * that there was exactly one and where it ran.
 */
#include "bridge.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace nuvra::bridge;
using nuvra::test::waitUntil;

namespace {

// A parse failure is recorded as a test failure naming the text, and the returned value is then
// the default-constructed, null value.
QJsonValue json(const char* text) {
  QJsonValue v;
  EXPECT_TRUE(fromJsonText(QString::fromUtf8(text), v)) << text;
  return v;
}

struct ArgCase {
  const char* name;
  std::vector<ArgSpec> specs;
  const char* args;      // JSON text
  // Declared as a field comment; an empty `expected` means `checkArgs` must return an empty
  // string.
  const char* expected;  // empty = accepted; otherwise the exact error text
};

// Lets GoogleTest print a failing parameter by its case name instead of its bytes.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.name; }

class ArgDecoding : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgDecoding, AcceptsOrNamesTheArgumentAtFault) {
  const ArgCase& c = GetParam();
  EXPECT_EQ(checkArgs("cmd", c.specs, json(c.args)), QString::fromUtf8(c.expected));
}

// Shared spec sets: `kPlace` mixes an optional object with a required bool, and `kHit` covers
// number, integer and array checks in a fixed order.
const std::vector<ArgSpec> kPending{{"pending", ArgType::Bool}};
const std::vector<ArgSpec> kPlace{{"saved", ArgType::Object, true}, {"pinned", ArgType::Bool}};
const std::vector<ArgSpec> kHit{{"x", ArgType::Number}, {"keep", ArgType::Integer}, {"paths", ArgType::Array}};

// The table shows several rules. A required key that is null counts as missing, and an optional
// one may be absent or null but not the wrong type. Specs are checked in order and only the first
// fault is named; in `first_fault_named`, "x" is reported though "keep" and "paths" are also bad.
// `1e300` has no fraction but is still refused as an integer. Extra keys are ignored, and a
// non-object argument value is refused before any key is looked at. Each instance is named after
// its case.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgDecoding,
    ::testing::Values(ArgCase{"bool_present", kPending, R"({"pending":true})", ""},
                      ArgCase{"bool_missing", kPending, R"({})", "Falta o argumento “pending” do comando cmd."},
                      ArgCase{"required_null_is_missing", kPending, R"({"pending":null})",
                              "Falta o argumento “pending” do comando cmd."},
                      ArgCase{"bool_as_text", kPending, R"({"pending":"true"})",
                              "O argumento “pending” do comando cmd deve ser verdadeiro ou falso."},
                      ArgCase{"bool_as_number", kPending, R"({"pending":1})",
                              "O argumento “pending” do comando cmd deve ser verdadeiro ou falso."},
                      ArgCase{"snake_case_key_is_not_camel", std::vector<ArgSpec>{{"jobId", ArgType::Text}},
                              R"({"job_id":"a"})", "Falta o argumento “jobId” do comando cmd."},
                      ArgCase{"optional_absent", kPlace, R"({"pinned":false})", ""},
                      ArgCase{"optional_null", kPlace, R"({"saved":null,"pinned":false})", ""},
                      ArgCase{"optional_wrong_type", kPlace, R"({"saved":[],"pinned":false})",
                              "O argumento “saved” do comando cmd deve ser um objeto."},
                      ArgCase{"first_fault_named", kHit, R"({"x":"1","keep":1.5})",
                              "O argumento “x” do comando cmd deve ser um número."},
                      ArgCase{"integer_with_fraction", kHit, R"({"x":1,"keep":1.5,"paths":[]})",
                              "O argumento “keep” do comando cmd deve ser um número inteiro."},
                      ArgCase{"integer_past_2_53", kHit, R"({"x":1,"keep":1e300,"paths":[]})",
                              "O argumento “keep” do comando cmd deve ser um número inteiro."},
                      ArgCase{"array_as_object", kHit, R"({"x":1,"keep":2,"paths":{}})",
                              "O argumento “paths” do comando cmd deve ser uma lista."},
                      ArgCase{"all_good_extra_keys_ignored", kHit, R"({"x":0.5,"keep":-3,"paths":["a"],"more":1})", ""},
                      ArgCase{"no_args_for_no_specs", {}, "null", ""},
                      ArgCase{"args_not_an_object", {}, R"([1])", "Os argumentos do comando cmd devem vir num objeto."},
                      ArgCase{"args_text", kPending, R"("pending")",
                              "Os argumentos do comando cmd devem vir num objeto."}),
    [](const ::testing::TestParamInfo<ArgCase>& info) { return std::string(info.param.name); });

// Collects the single reply of a dispatch.
struct Reply {
  std::optional<CommandResult> result;
  int count = 0;
  // Thread id of the reply call, compared with the test thread to show where replies land.
  Qt::HANDLE thread = nullptr;
  ReplyFn fn() {
    // Captures `this`, so the `Reply` must outlive every dispatch whose reply may still be queued.
    return [this](const CommandResult& r) {
      result = r;
      ++count;
      thread = QThread::currentThreadId();
    };
  }
};

TEST(Dispatch, UnknownNameFailsAndNamesTheCommand) {
  CommandRegistry registry;
  Reply reply;
  // With a null context and an unknown name, the reply arrives before `dispatch` returns.
  registry.dispatch("nao_existe", json("{}"), {}, nullptr, reply.fn());
  ASSERT_EQ(reply.count, 1);
  EXPECT_FALSE(reply.result->isOk());
  EXPECT_EQ(reply.result->error(), "O comando “nao_existe” não existe.");
}

// Differs from the registered name only in case, so it must be refused.
TEST(Dispatch, NamesAreMatchedExactly) {
  CommandRegistry registry;
  registry.add("show_main", ThreadKind::Main, {}, [](const Args&, const CallContext&) { return CommandResult::ok(); });
  Reply reply;
  registry.dispatch("Show_Main", json("{}"), {}, nullptr, reply.fn());
  EXPECT_FALSE(reply.result->isOk());
}

TEST(Dispatch, BadArgumentsNeverRunTheCommand) {
  CommandRegistry registry;
  int runs = 0;
  // Serial is left out because it needs an executor. Argument failures reply synchronously even
  // for Async and Worker kinds.
  for (auto kind : {ThreadKind::Main, ThreadKind::Async, ThreadKind::Worker}) {
    const QString name = QStringLiteral("cmd%1").arg(int(kind));
    registry.add(name, kind, {{"pending", ArgType::Bool}}, [&runs](const Args&, const CallContext&) {
      ++runs;
      return CommandResult::ok();
    });
    Reply reply;
    registry.dispatch(name, json(R"({"pending":"sim"})"), {}, nullptr, reply.fn());
    ASSERT_EQ(reply.count, 1) << name.toStdString();
    EXPECT_FALSE(reply.result->isOk());
  }
  // Drains the pool and the event queue before counting, so a handler wrongly scheduled anyway
  // would show up.
  registry.waitForAsync();
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);
}

TEST(Dispatch, DecodedArgumentsAndCallerReachTheHandler) {
  CommandRegistry registry;
  registry.add(
      "echo", ThreadKind::Main, {{"msg", ArgType::Text}, {"n", ArgType::Integer, true}},
      [](const Args& a, const CallContext& c) {
        return CommandResult::ok(QJsonObject{
            {"msg", a.text("msg")}, {"n", a.has("n") ? QJsonValue(a.integer("n")) : QJsonValue()}, {"from", c.window}});
      });
  Reply reply;
  // The braced context sets the calling window to "island". The optional "n" is absent, so `has`
  // is false and the result holds null. The expected text lists keys sorted (from, msg, n) because
  // `QJsonObject` orders them.
  registry.dispatch("echo", json(R"({"msg":"olá"})"), {"island"}, nullptr, reply.fn());
  ASSERT_TRUE(reply.result->isOk());
  EXPECT_EQ(toJsonText(reply.result->value()), R"({"from":"island","msg":"olá","n":null})");
}

TEST(Dispatch, CommandsKeptToSomeWindowsRefuseTheOthers) {
  CommandRegistry registry;
  int runs = 0;
  registry.add("db_only_main", ThreadKind::Main, {},
               [&runs](const Args&, const CallContext&) {
                 ++runs;
                 return CommandResult::ok();
               },
               {"main"});
  Reply fromIsland, fromMain;
  // An empty `QJsonValue` is accepted as arguments because the command has no specs.
  registry.dispatch("db_only_main", {}, {"island"}, nullptr, fromIsland.fn());
  registry.dispatch("db_only_main", {}, {"main"}, nullptr, fromMain.fn());
  EXPECT_EQ(fromIsland.result->error(), "O comando db_only_main não está disponível nesta janela.");
  EXPECT_TRUE(fromMain.result->isOk());
  EXPECT_EQ(runs, 1);
}

TEST(Dispatch, ThrowingHandlerBecomesOneErrorText) {
  CommandRegistry registry;
  registry.add("boom", ThreadKind::Main, {},
               [](const Args&, const CallContext&) -> CommandResult { throw std::runtime_error("disco cheio"); });
  Reply reply;
  registry.dispatch("boom", {}, {}, nullptr, reply.fn());
  ASSERT_EQ(reply.count, 1);
  // The exception's `what()` text is appended after the command name.
  EXPECT_EQ(reply.result->error(), "Erro inesperado no comando boom: disco cheio");
}

TEST(Dispatch, RegisteringANameTwiceIsAProgrammingError) {
  CommandRegistry registry;
  auto h = [](const Args&, const CallContext&) { return CommandResult::ok(); };
  registry.add("a", ThreadKind::Main, {}, h);
  // Refused even though the second registration has a different kind.
  EXPECT_THROW(registry.add("a", ThreadKind::Async, {}, h), std::logic_error);
}

TEST(Manifest, ListsCommandsWithTheirArgumentsAndEventsWithTheirTargets) {
  CommandRegistry registry;
  registry.add("db_select", ThreadKind::Main, {{"sql", ArgType::Text}, {"params", ArgType::Array, true}},
               [](const Args&, const CallContext&) { return CommandResult::ok(); }, {"main"});
  registry.addEvent("focus-tick", EventTarget::All);
  registry.addEvent("close-notice", EventTarget::Main);
  // A duplicate event name throws, and the manifest below shows the first declaration kept.
  EXPECT_THROW(registry.addEvent("focus-tick", EventTarget::Island), std::logic_error);
  EXPECT_EQ(QJsonDocument(registry.manifest()).toJson(QJsonDocument::Compact),
            R"({"commands":{"db_select":{"args":[{"name":"sql","optional":false,"type":"text"},)"
            R"({"name":"params","optional":true,"type":"array"}],"thread":"main","windows":["main"]}},)"
            R"("events":{"close-notice":{"target":"main"},"focus-tick":{"target":"all"}}})");
}

TEST(ThreadKinds, MainCommandsRunOnTheMainThreadEvenWhenCalledFromElsewhere) {
  CommandRegistry registry;
  std::atomic<Qt::HANDLE> ranOn{nullptr};
  registry.add("where", ThreadKind::Main, {}, [&](const Args&, const CallContext&) {
    ranOn = QThread::currentThreadId();
    return CommandResult::ok();
  });
  const Qt::HANDLE mainThread = QThread::currentThreadId();
  QObject context;
  Reply reply;
  // Dispatched from a plain thread with a context living on the test thread, so both the Main
  // handler and the reply must be queued back here.
  std::thread other([&] { registry.dispatch("where", {}, {}, &context, reply.fn()); });
  other.join();
  ASSERT_TRUE(waitUntil([&] { return reply.count == 1; }));
  EXPECT_EQ(ranOn.load(), mainThread);
  EXPECT_EQ(reply.thread, mainThread);
}

TEST(ThreadKinds, AsyncCommandsRunOnThePoolAndDoNotBlockTheCaller) {
  CommandRegistry registry;
  std::atomic<bool> release{false};
  std::atomic<Qt::HANDLE> ranOn{nullptr};
  registry.add("slow", ThreadKind::Async, {}, [&](const Args&, const CallContext&) {
    ranOn = QThread::currentThreadId();
    while (!release) QThread::msleep(1);
    return CommandResult::ok(42);
  });
  QObject context;
  Reply reply;
  registry.dispatch("slow", {}, {}, &context, reply.fn());
  EXPECT_EQ(reply.count, 0);  // dispatch returned while the command still runs
  release = true;
  ASSERT_TRUE(waitUntil([&] { return reply.count == 1; }));
  EXPECT_NE(ranOn.load(), QThread::currentThreadId());
  // The reply thread is the test thread because the context object lives there, not the pool
  // thread.
  EXPECT_EQ(reply.thread, QThread::currentThreadId());  // the answer comes back to the caller's thread
  EXPECT_EQ(reply.result->value().toInt(), 42);
}

TEST(ThreadKinds, AsyncCommandsRunConcurrently) {
  CommandRegistry registry;
  std::atomic<int> inside{0};
  std::atomic<int> peak{0};
  registry.add("wait", ThreadKind::Async, {}, [&](const Args&, const CallContext&) {
    int now = ++inside;
    peak = std::max(peak.load(), now);
    // Both calls sleep 100 ms at once, so the peak reaches 2 only if the pool runs them in
    // parallel; the constructor's minimum of 4 threads allows that.
    QThread::msleep(100);
    --inside;
    return CommandResult::ok();
  });
  QObject context;
  Reply a, b;
  registry.dispatch("wait", {}, {}, &context, a.fn());
  registry.dispatch("wait", {}, {}, &context, b.fn());
  ASSERT_TRUE(waitUntil([&] { return a.count == 1 && b.count == 1; }));
  EXPECT_EQ(peak.load(), 2);
}

TEST(ThreadKinds, AsyncReplyIsDroppedWhenTheCallingWindowIsGone) {
  CommandRegistry registry;
  registry.add("late", ThreadKind::Async, {}, [](const Args&, const CallContext&) {
    QThread::msleep(50);
    return CommandResult::ok();
  });
  Reply reply;
  {
    // The context is destroyed while the handler sleeps, so the run's guard is null when it
    // finishes and no reply is queued.
    QObject context;
    registry.dispatch("late", {}, {}, &context, reply.fn());
  }
  registry.waitForAsync();
  QCoreApplication::processEvents();
  EXPECT_EQ(reply.count, 0);
}

TEST(ThreadKinds, WorkerCommandsAnswerOnceTheirThreadIsStarted) {
  CommandRegistry registry;
  EventHub events;
  std::unique_ptr<QThread> worker;
  std::atomic<bool> release{false};
  // A Worker command called on the main thread runs inline, so the reply is already counted when
  // `dispatch` returns. The handler starts its own thread, whose later event reaches the window
  // queued.
  registry.add("job", ThreadKind::Worker, {}, [&](const Args&, const CallContext&) {
    worker.reset(QThread::create([&] {
      while (!release) QThread::msleep(1);
      events.emitAll("job-done", true);
    }));
    worker->start();
    return CommandResult::ok();
  });
  QObject window;
  bool done = false;
  events.addSink("main", &window, [&](const QString& name, const QJsonValue&) { done = name == "job-done"; });
  Reply reply;
  registry.dispatch("job", {}, {}, &window, reply.fn());
  ASSERT_EQ(reply.count, 1);
  EXPECT_TRUE(worker->isRunning());
  release = true;
  ASSERT_TRUE(waitUntil([&] { return done; }));
  // Joins the thread before `worker` is destroyed at scope exit.
  worker->wait();
}

TEST(Events, ReachTheirTargetInOrderFromAnyThread) {
  EventHub events;
  QObject mainWindow, islandWindow;
  QStringList atMain, atIsland;
  std::vector<Qt::HANDLE> threads;
  events.addSink("main", &mainWindow, [&](const QString& e, const QJsonValue& p) {
    atMain << e + ":" + toJsonText(p);
    threads.push_back(QThread::currentThreadId());
  });
  events.addSink("island", &islandWindow,
                 [&](const QString& e, const QJsonValue& p) { atIsland << e + ":" + toJsonText(p); });

  std::thread sampler([&] {
    // Emitted from another thread; the three events must still reach the main sink in emission
    // order and on the test thread.
    for (int i = 0; i < 3; ++i) events.emitAll("focus-tick", i);
  });
  sampler.join();
  events.emitTo("island", "island-state", QJsonObject{{"running", true}});
  // No sink has this label, so nothing arrives. The island therefore expects 3 ticks plus one
  // state event, 4 in all.
  events.emitTo("nenhuma", "lost");

  ASSERT_TRUE(waitUntil([&] { return atMain.size() == 3 && atIsland.size() == 4; }));
  // Flushes anything still queued so that the exact-equality checks below would catch extra
  // deliveries.
  QCoreApplication::processEvents();
  EXPECT_EQ(atMain, (QStringList{"focus-tick:0", "focus-tick:1", "focus-tick:2"}));
  EXPECT_EQ(atIsland.last(), R"(island-state:{"running":true})");
  for (auto t : threads) EXPECT_EQ(t, QThread::currentThreadId());
}

TEST(Events, ADestroyedWindowNoLongerReceives) {
  EventHub events;
  int received = 0;
  {
    QObject gone;
    events.addSink("island", &gone, [&](const QString&, const QJsonValue&) { ++received; });
  }
  // The only sink's context is already destroyed, so emitting prunes it and queues nothing.
  events.emitAll("x");
  QCoreApplication::processEvents();
  EXPECT_EQ(received, 0);
}

TEST(WindowBridge, CarriesCallsAndEventsAsJsonText) {
  CommandRegistry registry;
  EventHub events;
  registry.add("twice", ThreadKind::Main, {{"n", ArgType::Number}},
               [](const Args& a, const CallContext&) { return CommandResult::ok(a.number("n") * 2); });
  WindowBridge main("main", registry, events);
  WindowBridge island("island", registry, events);
  QSignalSpy replies(&main, &WindowBridge::replied);
  QSignalSpy islandEvents(&island, &WindowBridge::event);

  // Main commands run inline, so all three replies are emitted synchronously as id, ok flag and
  // JSON text; 21 * 2 is sent back as "42". Call 2 has malformed JSON and call 3 lacks "n".
  main.call(1, "twice", R"({"n":21})");
  main.call(2, "twice", R"({"n":)");
  main.call(3, "twice", R"({})");
  // A document hears only what it listens to, and only while it does.
  main.emitTo("island", "pong", "1");
  EXPECT_FALSE(events.isHeard("ping"));
  EXPECT_TRUE(island.listen("ping"));
  EXPECT_TRUE(events.isHeard("ping"));
  main.emitTo("island", "ping", R"({"a":[1,"dois",null]})");
  island.unlisten("ping");
  EXPECT_FALSE(events.isHeard("ping"));
  // Sent after unlistening, so only the single "ping" with the array payload is expected.
  main.emitTo("island", "ping", "2");

  ASSERT_EQ(replies.size(), 3);
  EXPECT_EQ(replies[0], (QList<QVariant>{1, true, "42"}));
  EXPECT_EQ(replies[1], (QList<QVariant>{2, false, "Os argumentos do comando twice não são um JSON válido."}));
  EXPECT_EQ(replies[2], (QList<QVariant>{3, false, "Falta o argumento “n” do comando twice."}));
  ASSERT_TRUE(waitUntil([&] { return islandEvents.size() == 1; }));
  QCoreApplication::processEvents();
  ASSERT_EQ(islandEvents.size(), 1);
  EXPECT_EQ(islandEvents[0], (QList<QVariant>{"ping", R"({"a":[1,"dois",null]})"}));
}

TEST(JsonText, ScalarsSurviveTheRoundTrip) {
  // Each text must come back byte for byte, including a string holding non-ASCII quotes.
  for (const char* text : {"null", "true", "0", "-1.5", R"("texto com “aspas”")", "[]", R"({"a":{}})"}) {
    QJsonValue v;
    ASSERT_TRUE(fromJsonText(QString::fromUtf8(text), v)) << text;
    EXPECT_EQ(toJsonText(v), QString::fromUtf8(text));
  }
  // A byte-order mark opening a text (a spreadsheet's first bytes) is part of the text.
  QJsonValue marked;
  ASSERT_TRUE(fromJsonText(QString::fromUtf8("{\"a\":\"\xEF\xBB\xBFTipo\",\"b\":[\"x\xEF\xBB\xBF\"]}"), marked));
  EXPECT_EQ(marked.toObject().value("a").toString(), QString(QChar(0xFEFF)) + "Tipo");
  EXPECT_EQ(marked.toObject().value("b").toArray().at(0).toString(), QString("x") + QChar(0xFEFF));
  QJsonValue untouched(7);
  // Failed parses, including trailing content after a valid value, must return false and leave the
  // target value as it was.
  EXPECT_FALSE(fromJsonText("1,2", untouched));
  EXPECT_FALSE(fromJsonText("{", untouched));
  EXPECT_EQ(untouched.toInt(), 7);
}

}  // namespace

// QJsonObject sorts its keys; payloads whose key order is part of their shape go as text.
TEST(WindowBridge, KeepsTheKeyOrderOfResultsAndEventsGivenAsText) {
  // Keys deliberately out of alphabetical order, so any pass through `QJsonObject` would reorder
  // them and fail the comparisons.
  const QString ordered = R"({"exe":null,"title":"a","isSelf":false,"isIsland":false,"idleMs":7})";
  CommandRegistry registry;
  EventHub events;
  registry.add("sample", ThreadKind::Main, {},
               [&](const Args&, const CallContext&) { return CommandResult::okJsonText(ordered); });
  WindowBridge main("main", registry, events);
  QSignalSpy replies(&main, &WindowBridge::replied);
  QSignalSpy mainEvents(&main, &WindowBridge::event);
  QJsonValue atValueSink;
  QObject other;
  events.addSink("island", &other, [&](const QString&, const QJsonValue& p) { atValueSink = p; });

  main.listen("focus-tick");
  main.call(1, "sample", "{}");
  // The same text goes both to the main bridge, which must keep it verbatim, and to a value sink,
  // which receives it parsed.
  events.emitAllJsonText("focus-tick", ordered);

  ASSERT_EQ(replies.size(), 1);
  EXPECT_EQ(replies[0], (QList<QVariant>{1, true, ordered}));
  // Waits for both sinks, because either one may be delivered first.
  ASSERT_TRUE(waitUntil([&] { return mainEvents.size() == 1 && !atValueSink.isUndefined() && !atValueSink.isNull(); }));
  EXPECT_EQ(mainEvents[0], (QList<QVariant>{"focus-tick", ordered}));
  EXPECT_EQ(atValueSink.toObject().value("idleMs").toInt(), 7);
  EXPECT_EQ(CommandResult::okJsonText(ordered).value().toObject().value("title").toString(), "a");
}
