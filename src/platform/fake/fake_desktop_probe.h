// A desktop probe for tests: answers whatever the test put in it, and counts the questions.
#pragma once

#include "../platform.h"

#include <map>

namespace nuvra::platform {

class FakeDesktopProbe final : public DesktopProbe {
 public:
  Foreground front;
  std::map<std::uint32_t, QString> executables;  // pid → file name; absent = unreadable
  std::optional<std::uint64_t> idle = 0;
  int foregroundCalls = 0;

  Foreground foreground() override {
    ++foregroundCalls;
    return front;
  }
  QString executableName(std::uint32_t pid) override {
    auto it = executables.find(pid);
    return it == executables.end() ? QString() : it->second;
  }
  std::optional<std::uint64_t> idleMs() override { return idle; }
};

}  // namespace nuvra::platform
