#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace nuvra::notify {

// Desktop notifications through org.freedesktop.Notifications, remembering each one's
// link until the server says it was clicked or closed.
class Notifications : public QObject {
  Q_OBJECT
 public:
  explicit Notifications(std::function<void(const QString&)> openLink, QObject* parent = nullptr);

  // Answers an empty string on success, else the error text for the user.
  QString show(const QString& title, const QString& body, const QString& link);
  // "ok" when a notification server is there (or may be started on demand), else "manager".
  QString status() const;

 private slots:
  void onActionInvoked(uint id, const QString& actionKey);
  void onClosed(uint id, uint reason);

 private:
  bool serverInterpretsMarkup();

  std::function<void(const QString&)> openLink_;
  QHash<uint, QString> links_;
  int markup_ = -1;  // unknown until asked
  bool listening_ = false;
};

}  // namespace nuvra::notify
