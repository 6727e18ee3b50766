/*
 * Serves a scripted StatusNotifierWatcher over D-Bus. FakeTrayWatcher answers calls on its path
 * through handleMessage and keeps registered items and their senders in public lists that a test
 * reads. ServedTrayWatcher opens a named bus connection and registers the object before the
 * service name, so the name never appears without an object behind it. It tears both down in
 * reverse.
 */
#include "tests/support/tray_watcher.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

namespace lumo::test {

QString FakeTrayWatcher::introspect(const QString&) const {
  return QStringLiteral(
      "<interface name=\"org.kde.StatusNotifierWatcher\">"
      "<method name=\"RegisterStatusNotifierItem\"><arg type=\"s\" direction=\"in\"/></method>"
      "<method name=\"RegisterStatusNotifierHost\"><arg type=\"s\" direction=\"in\"/></method>"
      "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
      "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
      "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
      "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
      "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
      "<signal name=\"StatusNotifierHostRegistered\"/>"
      "</interface>");
}

bool FakeTrayWatcher::handleMessage(const QDBusMessage& message,
                                    const QDBusConnection& connection) {
  const QVariantList args = message.arguments();
  if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
    // Get carries the interface and the property name; the value is wrapped in QDBusVariant so the
    // reply's signature is a variant, as the Properties interface expects.
    if (message.member() == QLatin1String("Get") && args.size() == 2) {
      connection.send(
          message.createReply(QVariant::fromValue(QDBusVariant(Property(args[1].toString())))));
      return true;
    }
    // GetAll ignores which interface it is asked about and returns all three properties.
    if (message.member() == QLatin1String("GetAll")) {
      QVariantMap all;
      for (const char* name :
           {"RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered", "ProtocolVersion"})
        all.insert(QLatin1String(name), Property(QLatin1String(name)));
      connection.send(message.createReply(all));
      return true;
    }
    return false;
  }
  if (message.member() == QLatin1String("RegisterStatusNotifierItem") && args.size() == 1) {
    // An item names itself by a service or by an object path on its
    // connection; either way it is reached on the sender's connection.
    items.append(args[0].toString());
    senders.append(message.service());
    // The reply goes out before the Registered signal, so the caller's call completes first.
    connection.send(message.createReply());
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(kPath), QLatin1String(kService),
        QStringLiteral("StatusNotifierItemRegistered"));
    signal << args[0].toString();
    connection.send(signal);
    return true;
  }
  // A host's registration is only acknowledged; hostRegistered keeps what the constructor set.
  if (message.member() == QLatin1String("RegisterStatusNotifierHost")) {
    connection.send(message.createReply());
    return true;
  }
  return false;
}

// Values are read live, so a Get after a registration already lists the new item.
QVariant FakeTrayWatcher::Property(const QString& name) const {
  if (name == QLatin1String("RegisteredStatusNotifierItems")) return items;
  if (name == QLatin1String("IsStatusNotifierHostRegistered")) return hostRegistered;
  if (name == QLatin1String("ProtocolVersion")) return 0;
  return {};
}

ServedTrayWatcher::ServedTrayWatcher(const QString& address, const QString& name,
                                     bool hostRegistered)
    : name_(name),
      connection_(std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name))) {
  watcher.hostRegistered = hostRegistered;
  // Each step runs only if the one before succeeded, so error_ holds the first failure.
  if (!connection_->isConnected()) {
    error_ = QStringLiteral("no bus: ") + connection_->lastError().message();
  } else if (!connection_->registerVirtualObject(FakeTrayWatcher::kPath, &watcher)) {
    error_ = QStringLiteral("the watcher object was refused");
  } else if (!connection_->registerService(FakeTrayWatcher::kService)) {
    error_ = QStringLiteral("the watcher's name was refused: ") +
             connection_->lastError().message();
  }
}

// The copy held in connection_ is released before disconnectFromBus closes the named connection.
ServedTrayWatcher::~ServedTrayWatcher() {
  Withdraw();
  connection_->unregisterObject(FakeTrayWatcher::kPath);
  connection_.reset();
  QDBusConnection::disconnectFromBus(name_);
}

void ServedTrayWatcher::Withdraw() { connection_->unregisterService(FakeTrayWatcher::kService); }

}  // namespace lumo::test
