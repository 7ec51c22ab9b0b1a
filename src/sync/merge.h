// Applying received entries: for every column of every row the change with the newer clock
// wins, a deletion wins over older changes and loses to a later re-creation, and a column
// change for a row this computer does not have (yet, or again) waits as an orphan until the
// row comes; it never brings a deleted row back by itself.
#pragma once

#include "store.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <map>

namespace nuvra::sync {

struct MergeResult {
  int applied = 0;
  int failed = 0;
  // Keys whose rows changed, by table.
  std::map<QString, QSet<QString>> changed;
  // Attachment paths whose registry rows the received changes deleted.
  QStringList removedFiles;
  // Notes for the log ("sync: não inseriu …").
  QStringList notes;
};

// Applies `entries`, already sorted (sortEntries), inside the caller's exclusive job. The
// triggers are silenced for the duration and the received clocks are written with pending 0.
// A row that a deletion leaves pointing at nothing (a task of a deleted client, status, type
// or project) is corrected here, and the correction is recorded as a pending change of
// `self` dated just after the value it corrects, so that every computer ends with the same
// row while a later choice made elsewhere still wins. Runs with foreign keys off (restored after):
// a row must never be refused because what it refers to arrives later or was deleted
// elsewhere, since its entry is not sent again.
// `inside` runs last in the same transaction (the cursors that go with the entries).
MergeResult applyEntries(Sql& sql, const std::vector<Entry>& entries, const QString& self,
                         const std::function<void(Sql&)>& inside = {});

}  // namespace nuvra::sync
