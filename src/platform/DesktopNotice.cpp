#include "platform/DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace {

constexpr int ReplyTimeoutMs = 1000;

} // namespace

void ShowDesktopNotice(const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                         "/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "Notify");
    // Application, replaces, icon, summary, body, actions, hints, expiry (the server's own).
    notify << QStringLiteral("Lorewick") << 0u << QStringLiteral("lorewick")
           << QStringLiteral("Lorewick") << text << QStringList() << QVariantMap() << -1;
    // Waited for, so the message leaves before the process ends; the answer does not matter.
    bus.call(notify, QDBus::Block, ReplyTimeoutMs);
}
