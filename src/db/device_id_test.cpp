/*
 * Checks deviceId against a table of starting files, using an injected generator so that any new
 * identifier is known in advance. It then runs once with the system generator, into a directory
 * that does not exist yet. Each case checks both the answer and what ends up in dispositivo.txt.
 */
#include "db.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace nuvra;

namespace {

QString readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeFile(const QString& path, const QByteArray& content) {
  QFile f(path);
  // A failed assertion marks the test as failed but returns only from this helper.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
}

struct DeviceCase {
  const char* name;
  const char* existing;  // nullptr = no file
  const char* expected;
};
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class DeviceId : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceId, KeepsAnIdentifierOrWritesSixteenHexDigits) {
  const DeviceCase& c = GetParam();
  QTemporaryDir dir;
  const QString file = dir.filePath("dispositivo.txt");
  if (c.existing) writeFile(file, c.existing);

  // The fixed generator gives 0x00ab12cd34ef5678, so a new identifier must read
  // "00ab12cd34ef5678". The second call below gives 1, which would write "0000000000000001" if the
  // first answer were not kept.
  const auto r = db::deviceId(dir.path(), [] { return std::uint64_t{0x00ab12cd34ef5678}; });
  ASSERT_TRUE(r.isOk()) << r.error().toStdString();
  EXPECT_EQ(r.value().toString(), c.expected);
  EXPECT_EQ(readFile(file).trimmed(), c.expected);
  // Asking again answers the same.
  EXPECT_EQ(db::deviceId(dir.path(), [] { return std::uint64_t{1}; }).value().toString(), c.expected);
}

// Seven characters is the longest content replaced and eight the shortest kept. The padded case
// shows that the length is counted after trimming.
INSTANTIATE_TEST_SUITE_P(Table, DeviceId,
                         ::testing::Values(DeviceCase{"new", nullptr, "00ab12cd34ef5678"},
                                           DeviceCase{"kept_and_trimmed", "  maquina-antiga-1\r\n", "maquina-antiga-1"},
                                           DeviceCase{"eight_chars_kept", "abcdefgh", "abcdefgh"},
                                           DeviceCase{"seven_chars_replaced", "abcdefg", "00ab12cd34ef5678"},
                                           DeviceCase{"empty_replaced", "", "00ab12cd34ef5678"}));

TEST(DeviceIdFromTheSystem, IsSixteenLowerCaseHexDigitsAndCreatesTheDirectory) {
  QTemporaryDir dir;
  // Three levels are missing, so the call must create the whole path before writing.
  const QString dataDir = dir.filePath("ainda/nao/existe");
  const auto r = db::deviceId(dataDir);
  ASSERT_TRUE(r.isOk()) << r.error().toStdString();
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(r.value().toString()).hasMatch())
      << r.value().toString().toStdString();
  EXPECT_EQ(readFile(QDir(dataDir).filePath("dispositivo.txt")), r.value().toString());
}

// An empty data directory fails before any file is touched.
TEST(DeviceIdFromTheSystem, FailsWithATextWhenThereIsNoDataDirectory) { EXPECT_FALSE(db::deviceId({}).isOk()); }

}  // namespace
