#include "platform/PortalHotKeys.h"
#include "platform/GlobalHotKeys.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int GraveKey = 192;
constexpr int F5Key = 116;
constexpr int OpenId = 1;
constexpr int SearchId = 2;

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

class PortalHotKeys : public testing::Test {
protected:
    void SetUp() override {
        if (!FDesktop.Present())
            GTEST_SKIP() << "needs the desktop portal (run through tests/desktop/with_portal.py)";
        FHotKeys = CreateGlobalHotKeys(
            {{OpenId, "open", "Open the window"}, {SearchId, "search", "Look up the selection"}});
        FPressed = std::make_unique<QSignalSpy>(FHotKeys.get(), &TGlobalHotKeys::HotKeyPressed);
    }

    // The identifiers reported for presses, once the desktop's signals have come through.
    QList<int> Presses() {
        QTest::qWait(300);
        QList<int> ids;
        for (const QList<QVariant>& press : *FPressed)
            ids << press.at(0).toInt();
        FPressed->clear();
        return ids;
    }

    TDesktopSide FDesktop;
    std::unique_ptr<TGlobalHotKeys> FHotKeys;
    std::unique_ptr<QSignalSpy> FPressed;
};

} // namespace

TEST(PortalTrigger, NamesModifiersAndTheKeySymbolAsTheShortcutsSpecificationDoes) {
    const struct {
        unsigned Modifiers;
        int KeyCode;
        const char* Trigger;
    } cases[] = {
        {ModControl, GraveKey, "CTRL+grave"},
        {ModControl | ModShift, GraveKey, "CTRL+SHIFT+grave"},
        {ModAlt | ModShift, 'A', "SHIFT+ALT+a"},
        {ModControl, F5Key, "CTRL+F5"},
        {0, 13, "Return"},
        {ModControl, 0, ""}, // no key
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPortalHotKeys::PreferredTrigger(c.Modifiers, c.KeyCode), c.Trigger) << c.Trigger;
}

TEST_F(PortalHotKeys, BindsBothActionsOnceWithTheirPreferredTriggersAndReportsTheirKeys) {
    const qsizetype seen = FDesktop.Bindings().size();
    EXPECT_TRUE(FHotKeys->Register(OpenId, ModControl, GraveKey));
    EXPECT_TRUE(FHotKeys->Register(SearchId, ModControl | ModShift, GraveKey));
    EXPECT_FALSE(FHotKeys->Register(99, ModControl, F5Key)) << "an identifier without a name";

    const QList<QStringList> bound = FDesktop.BindingsAfter(seen);
    ASSERT_EQ(bound.size(), 1) << "the two registrations make one binding";
    EXPECT_EQ(bound[0], QStringList({"open=CTRL+grave (Open the window)",
                                     "search=CTRL+SHIFT+grave (Look up the selection)"}));

    ASSERT_TRUE(FDesktop.Press("search"));
    EXPECT_EQ(Presses(), QList<int>{SearchId});
    ASSERT_TRUE(FDesktop.Press("open"));
    EXPECT_EQ(Presses(), QList<int>{OpenId});
}

TEST_F(PortalHotKeys, RegisteringAgainBindsAgainAndAnUnregisteredShortcutIsDropped) {
    const qsizetype seen = FDesktop.Bindings().size();
    FHotKeys->Register(OpenId, ModControl, GraveKey);
    FHotKeys->Register(SearchId, ModControl | ModShift, GraveKey);
    ASSERT_EQ(FDesktop.BindingsAfter(seen).size(), 1);

    FHotKeys->Register(OpenId, ModControl, F5Key);
    FHotKeys->Unregister(SearchId);
    const QList<QStringList> rebound = FDesktop.BindingsAfter(seen, 2);
    ASSERT_EQ(rebound.size(), 2);
    EXPECT_EQ(rebound[1], QStringList({"open=CTRL+F5 (Open the window)"}));

    EXPECT_FALSE(FDesktop.Press("search")) << "the desktop no longer binds it";
    ASSERT_TRUE(FDesktop.Press("open"));
    EXPECT_EQ(Presses(), QList<int>{OpenId});
}
