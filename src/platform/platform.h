// What the core needs from the operating system, behind functions that have one
// implementation per platform (linux/ now, windows/ later).
#pragma once

#include <QString>

#include <cstdint>

namespace nuvra::platform {

// The per-user application-data directory ("com.quorin.nuvra" under the user's data
// folder), or the NUVRA_DATA_DIR override. Empty when it cannot be resolved.
QString appDataDirectory();

// Creates the directory when missing; returns false when that fails.
bool ensureDirectory(const QString& path);

// A display name for this computer (the host name here); may be empty.
QString computerName();

// The island window's native handle (an X11 window id here), written once at start-up
// and read by the activity sampler and the island monitor. 0 = no island.
void setIslandWindowHandle(std::uint64_t handle);
std::uint64_t islandWindowHandle();

// Lets the process keep freed memory for reuse instead of handing every large block back
// to the system: query answers of several megabytes are built and freed again and again,
// and re-faulting fresh pages for each cost more than building them.
void keepFreedMemoryForReuse();

// Before the GUI starts: what the web engine needs on this machine (no sandbox as root,
// software rendering without a GPU). Leaves any value the user set alone.
void prepareWebEngineEnvironment();

}  // namespace nuvra::platform
