/*
 * Reads this computer's identifier from dispositivo.txt in the data directory, or makes a new one
 * from 64 random bits and saves it, answering either the text or a failure message.
 */
#include "db.h"

#include "../platform/platform.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

namespace nuvra::db {

using bridge::CommandResult;

CommandResult deviceId(const QString& dataDir, const std::function<std::uint64_t()>& random) {
  if (dataDir.isEmpty())
    return CommandResult::fail(QStringLiteral("Não foi possível encontrar a pasta de dados do Nuvra."));
  const QString path = QDir(dataDir).filePath(QStringLiteral("dispositivo.txt"));

  QFile existing(path);
  // A file that cannot be opened is treated like a missing one and falls through to a new
  // identifier.
  if (existing.open(QIODevice::ReadOnly)) {
    const QString id = QString::fromUtf8(existing.readAll()).trimmed();
    // Shorter content is not an identifier we wrote (an emptied or cut file): make a new one.
    if (id.size() > 7) return CommandResult::ok(id);
  }

  const std::uint64_t bits = random ? random() : QRandomGenerator::system()->generate64();
  // The bits are written in base 16 and padded with zeros to 16 digits, so 0x00ab12cd34ef5678
  // becomes "00ab12cd34ef5678".
  const QString id = QStringLiteral("%1").arg(bits, 16, 16, QLatin1Char('0'));
  if (!platform::ensureDirectory(dataDir))
    return CommandResult::fail(QStringLiteral("Não foi possível criar a pasta de dados do Nuvra."));
  // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
  // write leaves the previous content in place.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(id.toUtf8()) != id.size() || !file.commit())
    return CommandResult::fail(
        QStringLiteral("Não foi possível gravar o identificador deste computador: %1").arg(file.errorString()));
  return CommandResult::ok(id);
}

}  // namespace nuvra::db
