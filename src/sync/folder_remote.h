// A Remote kept in a directory on disk, for tests: one content file and one JSON sidecar
// (name, parent, properties, trashed) per item. Several FolderRemote objects over the same
// directory (one per simulated computer) see the same items; each reads and writes
// attachments in its own computer's folder. Safe from any thread.
//
// Faults can be switched on to show that the engine survives the network: calls that fail,
// writes whose answer is lost after they were done, listings that repeat or reorder items,
// and a hook that runs before each call (to make a user write land in the middle of a pass).
#pragma once

#include "remote.h"

#include <QString>

#include <functional>
#include <memory>

namespace nuvra::sync {

class FolderRemote : public Remote {
 public:
  struct Faults {
    quint32 seed = 1;
    // Each call fails before doing anything, with `failText`.
    double failRate = 0;
    // A call that writes (putText, createFolder, setProps, remove, uploadFile) does its work
    // and then answers `failText`, as when the connection drops before the answer.
    double lostAnswerRate = 0;
    // The call with this number, counted from setFaults (1 = the next), fails.
    int failCall = 0;
    // Calls for which this answers true fail.
    std::function<bool(const QString& op)> failWhen;
    QString failText = QStringLiteral("OFFLINE: falha simulada");
    bool duplicateListings = false;
    bool shuffleListings = false;
    // Runs before each call with the operation's name ("list", "putText", …).
    std::function<void(const QString& op)> beforeCall;
  };

  // `dir`: the shared store (created when missing). `dataDir`: this computer's data
  // directory, whose "anexos" folder uploads read and downloads write.
  FolderRemote(QString dir, QString dataDir);
  ~FolderRemote() override;

  void setFaults(Faults faults);
  int calls() const;  // calls since setFaults

  Result<QList<RemoteItem>> list(const QString& parent, const Props& props) override;
  Result<QString> createFolder(const QString& name, const QString& parent, const Props& props) override;
  Result<QString> putText(const QString& name, const QString& parent, const Props& props, const QString& content,
                          const QString& fileId = {}) override;
  Done setProps(const QString& id, const Props& props) override;
  Result<QString> getText(const QString& id) override;
  Done remove(const QString& id, bool trash) override;
  Result<QString> uploadFile(const QString& rel, const QString& parent, const Props& props) override;
  Result<qint64> downloadFile(const QString& id, const QString& rel) override;

  // The raw stored bytes of an item (tests look at the compressed form).
  QByteArray rawContent(const QString& id) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace nuvra::sync
