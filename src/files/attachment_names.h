// The rules every name and path of the attachments folder goes through before it touches the
// disk: which relative paths are acceptable, how a user's file name becomes one that every
// system can store, how a taken name gives way to "nome (2).ext", and the size limit's text.
// Pure functions over text, so that each rule is tested without a disk.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace nuvra::files {

// The largest file the folder takes: 1 GiB exactly is accepted, one byte more is not.
inline constexpr std::uint64_t kSizeLimit = 1073741824;

// The components of a relative path ("/" or "\" between them), when it is one: not empty, no
// drive or UNC prefix, no leading separator, no "." first, no ".." anywhere, no NUL. Empty
// components and "." after the first are dropped ("a/./b" is "a/b"). Null when it breaks a rule.
std::optional<QStringList> relativeComponents(const QString& rel);

// A name every system stores: the characters Windows forbids and the control characters
// become "_", white space is trimmed at both ends and dots at the end are removed (both
// until neither is left); "arquivo" when nothing is left.
QString cleanName(const QString& name);

// The name for the `k`-th file of that name in one folder (k ≥ 2): "foto (2).png",
// ".env (2)", "LEIAME (2)".
QString numberedName(const QString& name, int k);

// A user's new name for a file, keeping the file's extension in lower case unless the new
// name already ends with it (in any case): "viagem" for "Foto.PNG" gives "viagem.png".
QString renamedName(const QString& currentName, const QString& typed);

// "O arquivo tem 1.5 GB e o limite é 1 GB."
QString sizeLimitMessage(std::uint64_t bytes);

// Percent-decoding of a header value: "%" and two hexadecimal digits become that byte, every
// other byte passes unchanged; the result is read as UTF-8. A value holding anything but tab
// and printable ASCII counts as empty.
QString decodeHeader(const QByteArray& value);

}  // namespace nuvra::files
