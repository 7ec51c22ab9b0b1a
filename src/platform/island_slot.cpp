#include "platform.h"

#include <atomic>

namespace nuvra::platform {
namespace {
std::atomic<std::uint64_t> g_islandHandle{0};
}

void setIslandWindowHandle(std::uint64_t handle) { g_islandHandle.store(handle, std::memory_order_release); }
std::uint64_t islandWindowHandle() { return g_islandHandle.load(std::memory_order_acquire); }

}  // namespace nuvra::platform
