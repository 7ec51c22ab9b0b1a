// The replicated tables and the settings that stay on one computer, read from the one list
// the page's change log also uses (ui/shared/db/replicated.json, built into the library).
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace nuvra::sync {

struct Table {
  QString name;
  QStringList key;
  int index = 0;  // place in the apply order
};

// In apply order (rows are deleted in the reverse order).
const std::vector<Table>& replicatedTables();
// Null for a table that is not replicated.
const Table* replicatedTable(const QString& name);
// Whether a settings key is one of this computer's own ("island.%" matches any suffix).
bool isLocalSetting(const QString& key);

// SQL of a row's key text: the key column, or the key columns joined with '|'.
QString rowKeySql(const Table& table);
// A quoted SQL identifier.
QString ident(const QString& name);

}  // namespace nuvra::sync
