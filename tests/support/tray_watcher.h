#pragma once
// The least of a status-notifier watcher that makes Qt see a tray, served by
// a test on its own session bus: a host is registered (unless the test says
// otherwise), and items register by their service name or object path.

#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class QDBusConnection;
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

}  // namespace lumo::test
