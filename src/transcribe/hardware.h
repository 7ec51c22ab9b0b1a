// What the machine offers the engine, for the settings' hardware line and the choice of the
// recommended model.
#pragma once

#include <QString>

namespace nuvra::transcribe {

struct Hardware {
  QString gpu;  // null: no dedicated graphics card found
  int vramMb = 0;
  bool vulkan = false;
  int ramMb = 0;
  int cores = 4;
};

// Reads the report from the system below `root` ("/" but in tests).
Hardware readHardware(const QString& root = QStringLiteral("/"));

// The logical processors (4 when the system reports none).
int logicalCores();

}  // namespace nuvra::transcribe
