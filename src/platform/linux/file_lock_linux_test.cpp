#include "../platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace nuvra::platform;

namespace {
QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(ilegível)");
}
}  // namespace

TEST(FileLock, OneHolderWhateverPathReachesTheFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("dados"));
  ASSERT_TRUE(QFile::link(dir.path() + "/dados", dir.path() + "/atalho"));
  const QString direct = dir.path() + "/dados/nuvra.lock";
  const QString throughLink = dir.path() + "/./atalho/nuvra.lock";

  QString error;
  auto held = tryLockFile(direct, &error);
  ASSERT_TRUE(held) << error.toStdString();
  ASSERT_TRUE(held->write("/run/user/1/primeiro.sock"));
  ASSERT_TRUE(held->write("/tmp/b.sock"));

  EXPECT_EQ(tryLockFile(throughLink, &error), nullptr);
  EXPECT_EQ(tryLockFile(direct, &error), nullptr);
  EXPECT_TRUE(error.isEmpty()) << "busy is not an error: " << error.toStdString();
  EXPECT_EQ(contents(throughLink), "/tmp/b.sock") << "readable, and a shorter text leaves no tail";

  held.reset();
  EXPECT_NE(tryLockFile(throughLink, &error), nullptr);
}

TEST(FileLock, AChildProcessDoesNotKeepIt) {
  // A restarted copy and the engine's helper processes are children: the lock must end
  // with this process, not with the last of them.
  QTemporaryDir dir;
  const QString path = dir.path() + "/nuvra.lock";
  QString error;
  auto held = tryLockFile(path, &error);
  ASSERT_TRUE(held);
  QProcess child;
  child.start("sleep", {"30"});
  ASSERT_TRUE(child.waitForStarted());
  held.reset();
  EXPECT_NE(tryLockFile(path, &error), nullptr);
  child.kill();
  child.waitForFinished();
}

TEST(FileLock, AnUnusableFileIsAnErrorNotABusyLock) {
  QTemporaryDir dir;
  QString error;
  EXPECT_EQ(tryLockFile(dir.path() + "/sumiu/nuvra.lock", &error), nullptr);
  EXPECT_TRUE(error.contains("sumiu/nuvra.lock")) << error.toStdString();
}
