#include "platform/PortalHotKeys.h"
#include "platform/KeyCodes.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <xkbcommon/xkbcommon.h>

namespace {

const char* const PortalService = "org.freedesktop.portal.Desktop";
const char* const PortalPath = "/org/freedesktop/portal/desktop";
const char* const ShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
const char* const RequestInterface = "org.freedesktop.portal.Request";

// Request and session paths are made of the caller's tokens: unique in the process.
QString NewToken() {
    static int count = 0;
    return QString("lorewick%1").arg(++count);
}

// One entry of BindShortcuts' a(sa{sv}): the shortcut's name and its properties.
struct TPortalShortcut {
    QString Id;
    QVariantMap Properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const TPortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.Id << shortcut.Properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TPortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.Id >> shortcut.Properties;
    argument.endStructure();
    return argument;
}

// The path of a request object is known before the call: the caller's unique name without
// its ":" and with "." as "_", then the token the caller chose.
QString RequestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService().mid(1);
    sender.replace('.', '_');
    return QString("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// The session handle of CreateSession's results: a string in some portal versions, an
// object path in others.
QString SessionHandle(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

Q_DECLARE_METATYPE(TPortalShortcut)

TPortalHotKeys::TPortalHotKeys(QDBusConnection bus, std::vector<THotKeyAction> actions)
    : FBus(std::move(bus)), FActions(std::move(actions)) {
    qDBusRegisterMetaType<TPortalShortcut>();
    qDBusRegisterMetaType<QList<TPortalShortcut>>();
    // A portal that starts after the program (or again, after it ended) is asked afresh.
    auto* watcher = new QDBusServiceWatcher(PortalService, FBus,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &TPortalHotKeys::PortalStarted);
    Probe();
}

TPortalHotKeys::~TPortalHotKeys() {
    if (FSession.isEmpty())
        return;
    FBus.send(QDBusMessage::createMethodCall(PortalService, FSession,
                                             "org.freedesktop.portal.Session", "Close"));
}

QString TPortalHotKeys::PreferredTrigger(unsigned modifiers, int keyCode) {
    const uint32_t keySym = KeyCodeToKeySym(keyCode);
    char name[64];
    if (keySym == 0 || xkb_keysym_get_name(keySym, name, sizeof name) <= 0)
        return {};
    QString trigger;
    if (modifiers & ModControl)
        trigger += "CTRL+";
    if (modifiers & ModShift)
        trigger += "SHIFT+";
    if (modifiers & ModAlt)
        trigger += "ALT+";
    return trigger + QString::fromLatin1(name);
}

bool TPortalHotKeys::Register(int id, unsigned modifiers, int keyCode) {
    const bool known = std::any_of(FActions.begin(), FActions.end(),
                                   [id](const THotKeyAction& action) { return action.Id == id; });
    if (!known)
        return false;
    // Kept also without the portal: one that starts later binds it.
    FTriggers[id] = PreferredTrigger(modifiers, keyCode);
    if (FState == TState::Unavailable)
        return false;
    ScheduleBind();
    return true;
}

void TPortalHotKeys::Unregister(int id) {
    if (FTriggers.erase(id) > 0)
        ScheduleBind();
}

// Both hotkeys are registered one after the other: they are bound together, once.
void TPortalHotKeys::ScheduleBind() {
    if (FBindWanted)
        return;
    FBindWanted = true;
    QTimer::singleShot(0, this, [this] {
        if (FState == TState::Ready && FPendingRequest.isEmpty())
            Bind();
    });
}

// Asks for the interface's version: the portal has it only when a backend of the desktop
// offers global shortcuts.
void TPortalHotKeys::Probe() {
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath,
                                                       "org.freedesktop.DBus.Properties", "Get");
    call << QString(ShortcutsInterface) << QString("version");
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            GiveUp("the desktop portal offers no global shortcuts: " + w->error().message());
        else
            CreateSession();
    });
}

void TPortalHotKeys::CreateSession() {
    FState = TState::CreatingSession;
    QVariantMap options{{"session_handle_token", NewToken()}};
    Request("CreateSession", {options}, [this](uint response, const QVariantMap& results) {
        FSession = SessionHandle(results.value("session_handle"));
        if (response != 0 || FSession.isEmpty())
            return GiveUp("the desktop refused a global shortcuts session");
        // Subscribed here, once the portal has answered on this connection, and checked: made
        // in the constructor the subscription never reached the bus in the real program. Once
        // is enough: it follows the portal's name to a portal started again.
        if (!FSubscribed &&
            !FBus.connect(PortalService, PortalPath, ShortcutsInterface, "Activated", this,
                          SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap))))
            return GiveUp("cannot receive the desktop's shortcut signals: " +
                          FBus.lastError().message());
        FSubscribed = true;
        FState = TState::Ready;
        if (FBindWanted || !FTriggers.empty())
            Bind();
    });
}

void TPortalHotKeys::Bind() {
    FBindWanted = false;
    QList<TPortalShortcut> shortcuts;
    for (const THotKeyAction& action : FActions) {
        const auto trigger = FTriggers.find(action.Id);
        if (trigger == FTriggers.end())
            continue;
        QVariantMap properties{{"description", action.Description}};
        if (!trigger->second.isEmpty())
            properties.insert("preferred_trigger", trigger->second);
        shortcuts.append({action.Name, properties});
    }
    Request("BindShortcuts",
            {QVariant::fromValue(QDBusObjectPath(FSession)), QVariant::fromValue(shortcuts),
             QString(), QVariantMap()},
            [this](uint, const QVariantMap&) {
                // Settings confirmed while the desktop was still binding: bind those too.
                if (FBindWanted)
                    Bind();
            });
}

// Calls a portal method that answers through a request object. The answer is subscribed to
// before the call, at the path the portal will use, so it cannot be missed. The token goes
// into the last argument, the options.
void TPortalHotKeys::Request(const QString& method, const QVariantList& arguments,
                             std::function<void(uint, const QVariantMap&)> onResponse) {
    const QString token = NewToken();
    const QString path = RequestPath(FBus, token);
    FPendingRequest = path;
    FOnResponse = std::move(onResponse);
    FBus.connect(PortalService, path, RequestInterface, "Response", this,
                 SLOT(Response(uint, QVariantMap)));

    QVariantList withToken = arguments;
    QVariantMap options = withToken.last().toMap();
    options.insert("handle_token", token);
    withToken.last() = options;
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface, method);
    call.setArguments(withToken);
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (w->isError())
                    GiveUp(method + " failed: " + w->error().message());
            });
}

void TPortalHotKeys::Response(uint response, const QVariantMap& results) {
    const QString path = FPendingRequest;
    FBus.disconnect(PortalService, path, RequestInterface, "Response", this,
                    SLOT(Response(uint, QVariantMap)));
    FPendingRequest.clear();
    if (auto onResponse = std::exchange(FOnResponse, nullptr))
        onResponse(response, results);
}

void TPortalHotKeys::Activated(const QDBusObjectPath& session, const QString& shortcutId,
                               qulonglong, const QVariantMap&) {
    if (FState != TState::Ready || session.path() != FSession)
        return;
    for (const THotKeyAction& action : FActions)
        if (action.Name == shortcutId && FTriggers.count(action.Id))
            emit HotKeyPressed(action.Id);
}

// The portal's sessions live in the portal: a new portal process starts without ours. An
// answer still awaited from the portal that just started is left to come.
void TPortalHotKeys::PortalStarted() {
    if (FState == TState::Probing || FState == TState::CreatingSession)
        return;
    FSession.clear();
    FPendingRequest.clear();
    FOnResponse = nullptr;
    FState = TState::Probing;
    Probe();
}

void TPortalHotKeys::GiveUp(const QString& reason) {
    FState = TState::Unavailable;
    FPendingRequest.clear();
    FOnResponse = nullptr;
    TellToBindSearchCommand(reason);
}
