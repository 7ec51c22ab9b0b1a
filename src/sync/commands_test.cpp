// The engine as the main document reaches it: commands, state events and the flush request.
#include "sync/commands.h"
#include "bridge/bridge.h"
#include "sync_fixture.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace nuvra::sync::test {
namespace {

using bridge::CommandResult;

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

  std::shared_ptr<Service> start(bool withRemote) {
    sync::Setup setup;
    setup.version = QStringLiteral("0.34.0");
    if (withRemote) setup.remote = [this] { return std::make_unique<FolderRemote>(drive.path(), pc.dataDir()); };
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
  EXPECT_TRUE(call("sync_now").isOk());
  EXPECT_EQ(call("sync_choose", {{"mode", "tudo"}}).error(), "Escolha “merge”, “drive” ou “local”.");
  EXPECT_EQ(call("sync_set_device_name", {{"name", "   "}}).error(), "Digite um nome para este PC.");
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
  EXPECT_TRUE(heard.contains("sync-flush"));
  EXPECT_EQ(lastState.value("configured"), QJsonValue(true));
  EXPECT_EQ(lastState.value("devices").toArray().size(), 1);
  ASSERT_TRUE(call("sync_set_device_name", {{"name", "Notebook"}}).isOk());
  EXPECT_EQ(call("sync_device_name").value(), QJsonValue("Notebook"));
  EXPECT_EQ(call("sync_quit_pass").value(), QJsonValue(true));
  EXPECT_EQ(call("sync_state").value()["devices"][0]["name"], QJsonValue("Notebook"));
}

}  // namespace
}  // namespace nuvra::sync::test
