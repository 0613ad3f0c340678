#pragma once
#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

// The test backend of the desktop portal (tests/desktop/portal_backend.py), which the real
// portal frontend forwards to; present only when the test runs through with_portal.py.
class TDesktopSide {
public:
    TDesktopSide()
        : FTest("org.freedesktop.impl.portal.desktop.lorewicktest",
                "/org/freedesktop/portal/desktop", "org.lorewick.PortalTest") {}

    bool Present() { return FTest.isValid(); }
    // Presses the key the desktop bound to `shortcutId`; false when nothing is bound to it.
    bool Press(const QString& shortcutId) {
        QDBusReply<bool> pressed = FTest.call("Press", shortcutId);
        return pressed.isValid() && pressed.value();
    }
    // Every BindShortcuts so far: for each, the shortcuts as "id=trigger (description)".
    QList<QStringList> Bindings() {
        QDBusReply<QString> reply = FTest.call("Bindings");
        QList<QStringList> bindings;
        for (const QJsonValue call : QJsonDocument::fromJson(reply.value().toUtf8()).array()) {
            QStringList shortcuts;
            for (const QJsonValue shortcut : call.toObject()["shortcuts"].toArray())
                shortcuts << shortcut["id"].toString() + "=" + shortcut["trigger"].toString() +
                                 " (" + shortcut["description"].toString() + ")";
            bindings << shortcuts;
        }
        return bindings;
    }
    // Waits for the bindings after the first `seen` and gives them.
    QList<QStringList> BindingsAfter(qsizetype seen, qsizetype count = 1) {
        // Too few after the wait: the caller's checks of the count say so.
        (void)QTest::qWaitFor([&] { return Bindings().size() >= seen + count; }, 5000);
        return Bindings().mid(seen);
    }

private:
    QDBusInterface FTest;
};
