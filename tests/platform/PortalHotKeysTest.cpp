/*
 * Checks the trigger strings that TPortalHotKeys::PreferredTrigger builds from modifiers and key
 * codes. Also checks how registrations on a TGlobalHotKeys turn into bindings that FDesktop sees.
 * The fixture skips when no portal is present, creates hot keys for two named actions, and spies
 * on HotKeyPressed. Tests press shortcuts by name through FDesktop and read the reported
 * identifiers with Presses, which empties the spy after each read.
 */
#include "platform/PortalHotKeys.h"
#include "platform/GlobalHotKeys.h"
#include "support/PortalDesktop.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

constexpr int GraveKey = 192;
constexpr int F5Key = 116;
constexpr int OpenId = 1;
constexpr int SearchId = 2;

class PortalHotKeys : public testing::Test {
protected:
    void SetUp() override {
        if (!FDesktop.Present())
            GTEST_SKIP() << "needs the desktop portal (run through tests/desktop/with_portal.py)";
        FHotKeys = CreateGlobalHotKeys(
            {{OpenId, "open", "Open the window"}, {SearchId, "search", "Look up the selection"}});
        // The spy is created after FHotKeys and declared after it. It is therefore destroyed
        // before the object it watches.
        FPressed = std::make_unique<QSignalSpy>(FHotKeys.get(), &TGlobalHotKeys::HotKeyPressed);
    }

    // The identifiers reported for presses: the first, once it has come through, and any the
    // desktop sent along with it.
    QList<int> Presses() {
        // Waits only when nothing has arrived yet, for up to 5000 ms. processEvents then lets any
        // further queued presses land before they are read.
        if (FPressed->isEmpty())
            FPressed->wait(5000);
        QCoreApplication::processEvents();
        QList<int> ids;
        for (const QList<QVariant>& press : *FPressed)
            ids << press.at(0).toInt();
        // Cleared so that the next call reports only later presses.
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
    // The cases fix the order CTRL, SHIFT, ALT and lower-case letter keys: ModAlt | ModShift with
    // 'A' gives "SHIFT+ALT+a".
    for (const auto& c : cases)
        EXPECT_EQ(TPortalHotKeys::PreferredTrigger(c.Modifiers, c.KeyCode), c.Trigger) << c.Trigger;
}

TEST_F(PortalHotKeys, BindsBothActionsOnceWithTheirPreferredTriggersAndReportsTheirKeys) {
    // Bindings made before this point are skipped by BindingsAfter, so only the bindings made by
    // this test are checked.
    const qsizetype seen = FDesktop.Bindings().size();
    EXPECT_TRUE(FHotKeys->Register(OpenId, ModControl, GraveKey));
    EXPECT_TRUE(FHotKeys->Register(SearchId, ModControl | ModShift, GraveKey));
    // Identifier 99 was given no name when the hot keys were created, so Register refuses it.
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
    // The new trigger for open and the removal of search add one binding, two in all since seen.
    // The latest binding lists open alone with CTRL+F5.
    const QList<QStringList> rebound = FDesktop.BindingsAfter(seen, 2);
    ASSERT_EQ(rebound.size(), 2);
    EXPECT_EQ(rebound[1], QStringList({"open=CTRL+F5 (Open the window)"}));

    EXPECT_FALSE(FDesktop.Press("search")) << "the desktop no longer binds it";
    ASSERT_TRUE(FDesktop.Press("open"));
    EXPECT_EQ(Presses(), QList<int>{OpenId});
}
