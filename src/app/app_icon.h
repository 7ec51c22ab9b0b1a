#pragma once

#include <QIcon>

namespace nuvra::app {

// The application mark (window and tray), drawn at each size so it stays sharp.
QIcon appIcon();

}  // namespace nuvra::app
