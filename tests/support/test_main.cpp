#include <gtest/gtest.h>
#include <QCoreApplication>

// Every test runs inside a Qt application so that queued calls and threads behave as in
// the real process.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
