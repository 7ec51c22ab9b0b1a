/*
 * Builds a fake system tree in a temporary folder and checks what readHardware reports from it.
 * The fixture's write creates every parent folder before it writes a file. card lays out a display
 * device under sys/class/drm whose driver entry is a symbolic link, because readHardware takes the
 * driver's name from the last part of that link's target. Each test gets its own empty root, so
 * cards, meminfo, pci.ids and the Vulkan library exist only where a test writes them.
 */
#include "../hardware.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nuvra::transcribe {
namespace {

// tmp_ is created with the fixture and removed with it, so no test sees another's files.
class HardwareTest : public ::testing::Test {
 protected:
  void write(const QString& rel, const QByteArray& text) {
    const QString path = root();
    ASSERT_TRUE(QDir(path).mkpath(QFileInfo(rel).path()));
    QFile f(QDir(path).filePath(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // A display device with its driver (a link to the driver's folder, as sysfs has it).
  void card(const QString& name, const char* vendor, const char* device, const char* driver,
            const char* vram = nullptr) {
    const QString dev = "sys/class/drm/" + name + "/device";
    write(dev + "/vendor", QByteArray(vendor) + "\n");
    write(dev + "/device", QByteArray(device) + "\n");
    if (vram) write(dev + "/mem_info_vram_total", vram);
    // The driver folder is created so the link points at a real folder, as it does in sysfs; only
    // the target's last path part, the driver's name, is read.
    QDir(root()).mkpath("sys/bus/pci/drivers/" + QString(driver));
    ASSERT_TRUE(QFile::link(QDir(root()).filePath("sys/bus/pci/drivers/" + QString(driver)),
                            QDir(root()).filePath(dev + "/driver")));
  }
  QString root() const { return tmp_.path(); }
  QTemporaryDir tmp_;
};

TEST_F(HardwareTest, EmptySystemReportsNothingButTheCores) {
  const Hardware hw = readHardware(root());
  EXPECT_TRUE(hw.gpu.isNull());
  EXPECT_EQ(hw.vramMb, 0);
  EXPECT_FALSE(hw.vulkan);
  EXPECT_EQ(hw.ramMb, 0);
  EXPECT_GE(hw.cores, 1);
}

TEST_F(HardwareTest, LargestDedicatedMemoryWinsSoftwareAdaptersSkipped) {
  card("card0", "0x8086", "0x46a6", "i915");
  card("card1", "0x1002", "0x73df", "amdgpu", "12868124672\n");
  card("card2", "0x1002", "0x73ff", "amdgpu", "8573157376\n");
  card("card3", "0x1234", "0x1111", "simpledrm", "99999999999\n");
  write("sys/class/drm/card1-DP-1/status", "connected\n");  // a connector, not a card
  write("proc/meminfo", "MemTotal:       16303412 kB\nMemFree:         1234 kB\n");
  write("usr/lib/x86_64-linux-gnu/libvulkan.so.1", "");
  const Hardware hw = readHardware(root());
  // card0 has no VRAM file and counts as 0 MB. card3's simpledrm driver is skipped as software.
  // There is no pci.ids, so the name is vendorName's "AMD" plus the device id without its 0x.
  EXPECT_EQ(hw.gpu, "AMD 73df");
  // 12868124672 >> 20 = 12272 exactly; card2's 8573157376 >> 20 = 8176, which is not larger, so
  // card1 stays.
  EXPECT_EQ(hw.vramMb, 12272);
  EXPECT_TRUE(hw.vulkan);
  // 16303412 kB / 1024 = 15921.3, truncated by integer division to 15921.
  EXPECT_EQ(hw.ramMb, 15921);
}

TEST_F(HardwareTest, NamesComeFromThePciListWhenThereIsOneFirstCardWinsATie) {
  card("card0", "0x10de", "0x2504", "nvidia");
  card("card1", "0x8086", "0x46a6", "i915");
  // The two-tab subsystem line and the next vendor line end the search; the device line under 10de
  // is matched on "2504 " and the text after it is kept.
  write("usr/share/misc/pci.ids",
        "# comment\n10de  NVIDIA Corporation\n\t2503  GA106\n\t2504  GA106 [GeForce RTX 3060 Lite Hash Rate]\n"
        "\t\t1462 3976  subsystem\n10df  Emulex\n");
  const Hardware hw = readHardware(root());
  EXPECT_EQ(hw.gpu, "NVIDIA Corporation GA106 [GeForce RTX 3060 Lite Hash Rate]");
  // Neither card has a VRAM file, so both count 0 MB; card1's 0 is not above card0's, so the first
  // card keeps its place.
  EXPECT_EQ(hw.vramMb, 0);
}

}  // namespace
}  // namespace nuvra::transcribe
