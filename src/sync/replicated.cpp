/*
 * Parses the built-in JSON list once into the replicated tables and the local-only settings
 * patterns. Each table carries its key columns and its position. The lookups below scan those
 * lists, and rowKeySql and ident build the SQL text that names a row's key.
 */
#include "replicated.h"

#include "replicated_json.h"  // generated from ui/shared/db/replicated.json

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace nuvra::sync {

namespace {

struct Lists {
  std::vector<Table> tables;
  QStringList local;

  Lists() {
    const QJsonObject root = QJsonDocument::fromJson(QByteArray(kReplicatedJson)).object();
    int i = 0;
    for (const QJsonValue& t : root.value("tables").toArray()) {
      // index is the table's position in the JSON array, so replicatedTables()[index] gives the
      // same table back.
      Table table{t["name"].toString(), {}, i++};
      for (const QJsonValue& k : t["key"].toArray()) table.key << k.toString();
      tables.push_back(table);
    }
    for (const QJsonValue& p : root.value("localSettings").toArray()) local << p.toString();
  }
};

const Lists& lists() {
  static const Lists l;
  return l;
}

}  // namespace

const std::vector<Table>& replicatedTables() { return lists().tables; }

const Table* replicatedTable(const QString& name) {
  for (const Table& t : lists().tables)
    if (t.name == name) return &t;
  return nullptr;
}

bool isLocalSetting(const QString& key) {
  for (const QString& p : lists().local) {
    // A pattern ending in '%' matches by prefix, so "island.%" matches "island.x"; any other
    // pattern must match exactly.
    if (p.endsWith(QLatin1Char('%')) ? key.startsWith(p.chopped(1)) : key == p) return true;
  }
  return false;
}

QString ident(const QString& name) {
  QString n = name;
  // Inner quotes are doubled, so a"b becomes "a""b".
  return QLatin1Char('"') + n.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString rowKeySql(const Table& table) {
  QStringList parts;
  for (const QString& k : table.key) parts << ident(k);
  return parts.join(QStringLiteral(" || '|' || "));
}

}  // namespace nuvra::sync
