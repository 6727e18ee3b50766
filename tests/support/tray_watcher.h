#pragma once
// The least of a status-notifier watcher that makes Qt see a tray, served by
// a test on its own session bus: a host is registered (unless the test says
// otherwise), and items register by their service name or object path.

#include <memory>

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class QDBusMessage;

namespace lumo::test {

class FakeTrayWatcher : public QDBusVirtualObject {
 public:
  static constexpr char kService[] = "org.kde.StatusNotifierWatcher";
  static constexpr char kPath[] = "/StatusNotifierWatcher";

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  QStringList items;    // as the items gave them
  QStringList senders;  // the unique bus names they came from
  bool hostRegistered = true;

 private:
  QVariant Property(const QString& name) const;
};

// A watcher served on its own connection (named `name`) to the bus at
// `address`, under the watcher's service name, for the object's life.
class ServedTrayWatcher {
 public:
  ServedTrayWatcher(const QString& address, const QString& name, bool hostRegistered = true);
  ~ServedTrayWatcher();
  ServedTrayWatcher(const ServedTrayWatcher&) = delete;
  ServedTrayWatcher& operator=(const ServedTrayWatcher&) = delete;

  // Connected, with the object and the service registered; else why not.
  bool ok() const { return error_.isEmpty(); }
  const QString& error() const { return error_; }
  QDBusConnection& connection() { return *connection_; }
  // Gives the service name up: the desktop then has no watcher, though the
  // object stays until the end.
  void Withdraw();

  FakeTrayWatcher watcher;

 private:
  QString name_;
  std::unique_ptr<QDBusConnection> connection_;
  QString error_;
};

}  // namespace lumo::test
