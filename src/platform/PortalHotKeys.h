#pragma once
#include "platform/GlobalHotKeys.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>
#include <vector>

// Global shortcuts from the desktop portal (org.freedesktop.portal.GlobalShortcuts), where a
// program may not grab keys itself (Wayland). The portal binds shortcuts per session: this
// creates one session when the portal answers, then binds every registered identifier under
// its action name with the registered combination as the preferred trigger. The desktop, not
// the program, decides the key in the end; registering again binds again, with the new
// preferred triggers. A shortcut the desktop reports as activated arrives as HotKeyPressed.
// Without the portal, registrations do nothing and a note on standard error says so once; a
// portal that starts later (or again) gets a new session with the registered shortcuts.
class TPortalHotKeys final : public TGlobalHotKeys {
    Q_OBJECT
public:
    TPortalHotKeys(QDBusConnection bus, std::vector<THotKeyAction> actions);
    // Closes the session: the desktop forgets the bindings.
    ~TPortalHotKeys() override;

    bool Register(int id, unsigned modifiers, int keyCode) override;
    void Unregister(int id) override;

    // The trigger text in the XDG shortcut format ("CTRL+SHIFT+grave"), or empty for a key
    // code that names no key.
    static QString PreferredTrigger(unsigned modifiers, int keyCode);

private slots:
    void Activated(const QDBusObjectPath& session, const QString& shortcutId, qulonglong timestamp,
                   const QVariantMap& options);
    void Response(uint response, const QVariantMap& results);

private:
    enum class TState { Probing, CreatingSession, Ready, Unavailable };

    void Probe();
    void CreateSession();
    void Bind();
    void ScheduleBind();
    void Request(const QString& method, const QVariantList& arguments,
                 std::function<void(uint, const QVariantMap&)> onResponse);
    void GiveUp(const QString& reason);
    void PortalStarted();

    QDBusConnection FBus;
    std::vector<THotKeyAction> FActions;
    std::map<int, QString> FTriggers; // registered identifiers and their preferred triggers
    TState FState = TState::Probing;
    QString FSession;
    bool FBindWanted = false;
    bool FSubscribed = false; // to Activated
    // The request path whose Response is awaited, and what to do with it.
    QString FPendingRequest;
    std::function<void(uint, const QVariantMap&)> FOnResponse;
};
