// Facts about processes read from /proc, for the desktop probe.
#pragma once

#include <QString>

#include <cstdint>

namespace nuvra::platform::linux_proc {

// The file name of the executable that process `pid` runs; null when it cannot be read
// (no such process, another user's process, pid 0).
QString executableName(std::uint32_t pid);

}  // namespace nuvra::platform::linux_proc
