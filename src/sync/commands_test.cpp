// The engine as the main document reaches it: commands, state events and the flush request.
#include "sync/commands.h"
#include "bridge/bridge.h"
#include "sync_fixture.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

namespace nuvra::sync::test {
namespace {

using bridge::CommandResult;

// Each test builds its own registry, event hub and simulated computer, and the Service made by
// start lives only as long as the pointer the test keeps.
class SyncCommandsTest : public ::testing::Test {
 protected:
  QTemporaryDir drive;
  SimClock clock;
  Computer pc{QStringLiteral("aaaaaaaa"), drive.path(), clock};
  bridge::CommandRegistry registry;
  bridge::EventHub events;
  QObject context;
  QStringList heard;
  QJsonObject lastState;

  // Atomic because the remote factory and restore marker are read by command workers on other
  // threads while the test body writes them.
  std::atomic<bool> signedIn{true};
  std::atomic<bool> restored{false};

  std::shared_ptr<Service> start(bool withRemote) {
    sync::Setup setup;
    setup.version = QStringLiteral("0.34.0");
    if (withRemote)
      setup.remote = [this]() -> std::unique_ptr<Remote> {
        // Returning null while signedIn is false makes the Service treat the account as absent.
        if (!signedIn) return nullptr;
        return std::make_unique<FolderRemote>(drive.path(), pc.dataDir());
      };
    // exchange(false) makes the marker one-shot: the first take answers the set value, later takes
    // answer false.
    setup.takeRestoreMarker = [this] { return restored.exchange(false); };
    auto service = registerCommands(registry, events, pc.sql(), pc.dataDir(), setup);
    events.addSink(QStringLiteral("main"), &context, [this](const QString& event, const QJsonValue& payload) {
      heard << event;
      if (event == QLatin1String("sync-state")) lastState = payload.toObject();
      // The page writes its editor saves, then answers.
      if (event == QLatin1String("sync-flush")) call("sync_flush_done");
    });
    return service;
  }

  CommandResult call(const QString& name, const QJsonObject& args = {}) {
    std::optional<CommandResult> out;
    registry.dispatch(name, args, {QStringLiteral("main")}, &context, [&](const CommandResult& r) { out = r; });
    // Dispatch answers asynchronously; each command gets up to 20 seconds, and a missing answer
    // becomes a failed result instead of a crash.
    EXPECT_TRUE(nuvra::test::waitUntil([&] { return out.has_value(); }, 20000)) << name.toStdString();
    return out.value_or(CommandResult::fail(QStringLiteral("sem resposta")));
  }
};

TEST_F(SyncCommandsTest, WithoutAnAccountTheEngineStaysOffAndBadInputIsRefused) {
  auto service = start(false);
  const CommandResult init = call("sync_init", {{"device", "aaaaaaaa"}});
  ASSERT_TRUE(init.isOk()) << init.error().toStdString();
  EXPECT_EQ(init.value()["configured"], QJsonValue(false));
  EXPECT_EQ(init.value()["status"], QJsonValue("off"));
  // With no engine sync_now still succeeds, and the argument checks below run before any engine
  // check.
  EXPECT_TRUE(call("sync_now").isOk());
  EXPECT_EQ(call("sync_choose", {{"mode", "tudo"}}).error(), "Escolha “merge”, “drive” ou “local”.");
  EXPECT_EQ(call("sync_set_device_name", {{"name", "   "}}).error(), "Digite um nome para este PC.");
  // A second init with a bad device is refused by the command before it reaches the Service.
  EXPECT_EQ(call("sync_init", {{"device", "x"}}).error(), "Identificador de dispositivo inválido.");
  EXPECT_EQ(call("sync_ensure_file", {{"rel", "a/b.png"}}).value(), QJsonValue(true));
}

TEST_F(SyncCommandsTest, APassReportsItsStateAndAsksThePageToFlushFirst) {
  auto service = start(true);
  ASSERT_TRUE(call("sync_init", {{"device", "aaaaaaaa"}}).isOk());
  // Connected, the engine is idle at once; the first pass then completes (lastSync set).
  ASSERT_TRUE(nuvra::test::waitUntil(
      [&] { return lastState.value("status") == QLatin1String("idle") && lastState.value("lastSync").toDouble() > 0; },
      30000))
      << heard.join(",").toStdString();
  // The sink answered the flush, so the pass did not have to wait out kFlushLimit.
  EXPECT_TRUE(heard.contains("sync-flush"));
  EXPECT_EQ(lastState.value("configured"), QJsonValue(true));
  EXPECT_EQ(lastState.value("devices").toArray().size(), 1);
  ASSERT_TRUE(call("sync_set_device_name", {{"name", "Notebook"}}).isOk());
  EXPECT_EQ(call("sync_device_name").value(), QJsonValue("Notebook"));
  // The quit pass runs a pass and waits for it, so the new name is in the state read next.
  EXPECT_EQ(call("sync_quit_pass").value(), QJsonValue(true));
  EXPECT_EQ(call("sync_state").value()["devices"][0]["name"], QJsonValue("Notebook"));
}

TEST_F(SyncCommandsTest, SigningInAndOutStartsAndStopsThePasses) {
  signedIn = false;
  auto service = start(true);
  EXPECT_EQ(call("sync_init", {{"device", "aaaaaaaa"}}).value()["status"], QJsonValue("off"));
  signedIn = true;
  // Signing in after init creates the engine through accountChanged's startLocked branch.
  EXPECT_NE(call("sync_account_changed").value()["status"], QJsonValue("off"));
  ASSERT_TRUE(nuvra::test::waitUntil([&] { return lastState.value("lastSync").toDouble() > 0; }, 30000));
  ASSERT_TRUE(nuvra::test::waitUntil([&] { return lastState.value("status") == QLatin1String("idle"); }, 30000));

  signedIn = false;
  // Sign-out keeps the engine but marks it disconnected, and the state reports off.
  EXPECT_EQ(call("sync_account_changed").value()["status"], QJsonValue("off"));
  // Signed out, a request runs nothing: no change of state is heard.
  heard.clear();
  ASSERT_TRUE(call("sync_now").isOk());
  // The sleep and event processing give any queued event time to arrive before checking that none
  // did.
  QThread::msleep(300);
  QCoreApplication::processEvents();
  EXPECT_FALSE(heard.contains("sync-flush")) << heard.join(",").toStdString();

  signedIn = true;
  // Signing back in reuses the same engine: it is reconnected and a pass is requested, which shows
  // up as a new flush.
  EXPECT_NE(call("sync_account_changed").value()["status"], QJsonValue("off"));
  ASSERT_TRUE(nuvra::test::waitUntil([&] { return heard.contains("sync-flush"); }, 30000));
}

TEST_F(SyncCommandsTest, ARestoredDatabaseForgetsWhereItStoodOnDrive) {
  // Linked and with a position from an earlier life, then a backup was put back.
  for (const char* key : {"linked", "seq", "manifest", "cursor:bbbbbbbb"})
    pc.exec(QStringLiteral("INSERT OR REPLACE INTO sync_meta (key, value) VALUES (?, 'x')"),
            {QString::fromLatin1(key)});
  restored = true;
  signedIn = false;  // the marker is taken whether or not an account is connected
  auto service = start(true);
  ASSERT_TRUE(call("sync_init", {{"device", "aaaaaaaa"}}).isOk());
  // The marker was consumed even though no Remote could be built.
  EXPECT_FALSE(restored);
  std::vector<QJsonArray> keys = pc.rows(QStringLiteral(
      "SELECT key FROM sync_meta WHERE key IN ('linked', 'seq', 'manifest', 'device') OR key LIKE 'cursor:%' "
      "ORDER BY key"));
  // Only the device row is left: the linked, seq and manifest rows and every cursor key were
  // deleted.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0][0].toString(), QStringLiteral("device"));  // this computer's identity stays
}

}  // namespace
}  // namespace nuvra::sync::test
