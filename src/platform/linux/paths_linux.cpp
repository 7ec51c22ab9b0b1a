#include "../platform.h"

#include <QDir>
#include <QFileInfo>

#include <linux/close_range.h>
#include <malloc.h>
#include <unistd.h>
#include <cstdlib>

namespace nuvra::platform {
namespace {
constexpr const char* kBundleId = "com.quorin.nuvra";
}

QString appDataDirectory() {
  const QString override = qEnvironmentVariable("NUVRA_DATA_DIR");
  if (!override.isEmpty()) return QDir::cleanPath(QDir(override).absolutePath());

  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (base.isEmpty() || QDir::isRelativePath(base)) {
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) return {};
    base = home + "/.local/share";
  }
  return QDir::cleanPath(base + "/" + kBundleId);
}

QString computerName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return QString::fromLocal8Bit(name).trimmed();
}

bool ensureDirectory(const QString& path) {
  if (path.isEmpty()) return false;
  return QDir().mkpath(path) && QFileInfo(path).isDir();
}

void closeInheritedDescriptors() { ::close_range(3, ~0U, 0); }

void keepFreedMemoryForReuse() {
  // glibc serves blocks above the mmap threshold with fresh mappings and trims the heap
  // past the trim threshold; raised, a select's buffers reuse pages already faulted in.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void prepareWebEngineEnvironment() { prepareWebEngineEnvironment(QFileInfo::exists("/dev/dri")); }

void prepareWebEngineEnvironment(bool hasGpu) {
  // Chromium refuses to run its sandbox as root.
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const auto add = [&flags](const char* flag) {
    if (!flags.isEmpty()) flags += ' ';
    flags += flag;
  };
  // Without a render node there is no GPU to use; asking for one only produces errors.
  if (!hasGpu && !flags.contains("--disable-gpu")) add("--disable-gpu");
  // Nor should Qt's own drawing go through OpenGL then: it would be Mesa's software GL,
  // whose llvmpipe threads compile and draw each frame on the processor (some 400 ms of
  // work in the first seconds, with the main thread's share of it, exactly while the page
  // waits for that thread to serve its scripts) and whose code and buffers add some 30 MB to
  // the main process. Qt's software scene graph draws the same pixels without them. (On
  // Windows a machine without a GPU gets Direct3D's WARP rasterizer, and nothing is set.)
  if (!hasGpu && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  // The interface speaks Brazilian Portuguese whatever the system's language: the engine's
  // own parts follow it too (date and time fields, number formats).
  if (!flags.contains("--lang")) add("--lang=pt-BR");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

}  // namespace nuvra::platform
