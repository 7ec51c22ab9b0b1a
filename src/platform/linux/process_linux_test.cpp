#include "process_linux.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

using nuvra::platform::linux_proc::executableName;

TEST(ExecutableName, IsTheFileNameOfTheRunningProgram) {
  EXPECT_EQ(executableName(static_cast<std::uint32_t>(::getpid())),
            QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

TEST(ExecutableName, IsNullWhenThereIsNoProcessToRead) {
  EXPECT_TRUE(executableName(0).isNull());
  EXPECT_TRUE(executableName(4'000'000'000u).isNull());  // beyond any pid the kernel hands out
}

// A package upgrade replaces the file of a program that keeps running; it is still itself.
TEST(ExecutableName, KeepsTheNameOfAProgramWhoseFileWasReplaced) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString copy = dir.filePath("programa-antigo");
  ASSERT_TRUE(QFile::copy("/bin/sleep", copy));
  ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
  QProcess running;
  running.start(copy, {"30"});
  ASSERT_TRUE(running.waitForStarted());
  ASSERT_TRUE(QFile::remove(copy));
  EXPECT_EQ(executableName(static_cast<std::uint32_t>(running.processId())), "programa-antigo");
  running.kill();
  running.waitForFinished();
}
