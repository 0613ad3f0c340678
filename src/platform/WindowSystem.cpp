#include "platform/WindowSystem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QGuiApplication>

bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The question Qt asks before it hands the icon to the bus instead of an XEmbed tray.
bool StatusNotifierTray() {
    const QString watcher = "org.kde.StatusNotifierWatcher";
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(watcher))
        return false;
    QDBusInterface host(watcher, "/StatusNotifierWatcher", watcher, bus);
    return host.property("IsStatusNotifierHostRegistered").toBool();
}
