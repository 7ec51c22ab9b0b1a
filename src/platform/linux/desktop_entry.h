// Desktop-entry and mimeapps.list text, as the freedesktop rules write them.
#pragma once

#include <QString>

namespace nuvra::platform::linux_desktop {

// One Exec argument: as it is when it has no reserved character, else quoted by the Exec
// rule and then string-escaped for the file format (so a backslash becomes four); "%"
// doubled either way.
QString execArgument(const QString& arg);

// `text` (a mimeapps.list, possibly empty) with `key=value` set in [Default Applications];
// every other line is kept as it was.
QString withDefaultApplication(const QString& text, const QString& key, const QString& value);

}  // namespace nuvra::platform::linux_desktop
