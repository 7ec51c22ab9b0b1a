// The hardware report from Linux's own sources. On Windows the same facts come from DXGI
// (adapters without the software flag and not "Basic Render", the largest dedicated video
// memory, first on a tie), "vulkan-1.dll" in %SystemRoot%\System32, GetSystemInfo's logical
// processors and GlobalMemoryStatusEx's total physical memory.
#include "../hardware.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace nuvra::transcribe {

namespace {

QString readText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.read(65536)).trimmed();
}

// Drivers of display devices that draw in software or stand for a virtual screen: the
// counterpart of the software adapters DXGI lists.
bool softwareDriver(const QString& driver) {
  static const QStringList kSoftware = {"vgem",       "vkms",      "simpledrm", "simplefb", "efifb",
                                        "virtio_gpu", "bochs-drm", "bochs",     "cirrus",   "qxl",
                                        "vboxvideo",  "vmwgfx",    "udl"};
  return driver.isEmpty() || kSoftware.contains(driver);
}

QString vendorName(const QString& vendorId) {
  if (vendorId == QLatin1String("0x10de")) return QStringLiteral("NVIDIA");
  if (vendorId == QLatin1String("0x1002")) return QStringLiteral("AMD");
  if (vendorId == QLatin1String("0x8086")) return QStringLiteral("Intel");
  return vendorId;
}

// The device's name from the PCI id list when the system has one, else vendor and ids.
QString adapterName(const QString& root, const QString& vendorId, const QString& deviceId) {
  const QString vendorHex = vendorId.mid(2).toLower();
  const QString deviceHex = deviceId.mid(2).toLower();
  for (const char* list : {"usr/share/misc/pci.ids", "usr/share/hwdata/pci.ids"}) {
    QFile f(QDir(root).filePath(QLatin1String(list)));
    if (!f.open(QIODevice::ReadOnly)) continue;
    QString vendor;
    bool inVendor = false;
    while (!f.atEnd()) {
      const QByteArray raw = f.readLine();
      if (raw.startsWith('#') || raw.trimmed().isEmpty()) continue;
      if (raw[0] != '\t') {
        if (inVendor) break;
        inVendor = raw.startsWith(vendorHex.toLatin1() + ' ');
        if (inVendor) vendor = QString::fromUtf8(raw.mid(4)).trimmed();
      } else if (inVendor && raw.size() > 1 && raw[1] != '\t' && raw.mid(1).startsWith(deviceHex.toLatin1() + ' ')) {
        return vendor + QLatin1Char(' ') + QString::fromUtf8(raw.mid(5)).trimmed();
      }
    }
  }
  return vendorName(vendorId) + QLatin1Char(' ') + deviceHex;
}

}  // namespace

int logicalCores() {
  const int n = QThread::idealThreadCount();
  return n > 0 ? n : 4;
}

Hardware readHardware(const QString& root) {
  Hardware hw;
  const QDir base(root);

  static const QRegularExpression card(QStringLiteral("^card[0-9]+$"));
  const QDir drm(base.filePath(QStringLiteral("sys/class/drm")));
  for (const QString& name : drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    if (!card.match(name).hasMatch()) continue;
    const QString device = drm.filePath(name + QStringLiteral("/device"));
    const QString driver = QFileInfo(device + QStringLiteral("/driver")).symLinkTarget().section(QLatin1Char('/'), -1);
    if (softwareDriver(driver)) continue;
    bool ok = false;
    const qint64 vram = readText(device + QStringLiteral("/mem_info_vram_total")).toLongLong(&ok);
    const int vramMb = ok && vram > 0 ? int(vram >> 20) : 0;
    if (!hw.gpu.isNull() && vramMb <= hw.vramMb) continue;
    hw.gpu =
        adapterName(root, readText(device + QStringLiteral("/vendor")), readText(device + QStringLiteral("/device")));
    hw.vramMb = vramMb;
  }

  for (const char* dir : {"usr/lib/x86_64-linux-gnu", "usr/lib64", "usr/lib", "lib/x86_64-linux-gnu", "lib64"})
    if (QFileInfo::exists(base.filePath(QLatin1String(dir) + QStringLiteral("/libvulkan.so.1")))) hw.vulkan = true;

  static const QRegularExpression memTotal(QStringLiteral(R"(^MemTotal:\s*(\d+)\s*kB)"),
                                           QRegularExpression::MultilineOption);
  const auto m = memTotal.match(readText(base.filePath(QStringLiteral("proc/meminfo"))));
  if (m.hasMatch()) hw.ramMb = int(m.captured(1).toLongLong() / 1024);

  hw.cores = logicalCores();
  return hw;
}

}  // namespace nuvra::transcribe
