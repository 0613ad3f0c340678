/*
 * Checks that, where keys cannot be grabbed directly, the main window binds its open and search
 * shortcuts through the desktop portal, reacts to the portal's key presses, and binds again after
 * preferences change a key. The fixture counts the bindings seen before the window is made, so
 * each test reads only bindings made by its own window.
 */
#include "app/Main.h"
#include "app/WPreferences.h"
#include "data/Data.h"
#include "data/xLib.h"
#include "support/ConfigHome.h"
#include "support/PortalDesktop.h"
#include "support/TestPaths.h"
#include "view/CardWindows.h"
#include "view/WInfo.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The main window where no keys can be grabbed but the desktop portal offers global shortcuts:
// the real portal frontend with the test backend as the desktop.
class MainPortal : public testing::Test {
protected:
    void SetUp() override {
        // Skips the whole test, window included, when the portal desktop is not present.
        if (!FDesktop.Present())
            GTEST_SKIP() << "needs the desktop portal (run through tests/desktop/with_portal.py)";
        SetDataDir(FixturesDir + "app/Data/");
        ResetDatabaseForTesting();
        // Bindings made before this window are counted here and ignored by LastBinding.
        FSeen = FDesktop.Bindings().size();
        FForm = std::make_unique<TMainForm>();
    }
    void TearDown() override { FForm.reset(); }

    // The shortcuts of the last binding since the window was made, once `count` were made.
    QStringList LastBinding(qsizetype count) {
        const QList<QStringList> bindings = FDesktop.BindingsAfter(FSeen, count);
        // When the number of bindings differs from `count`, a "no binding" marker is returned so
        // the comparison fails showing a readable value.
        return bindings.size() == count ? bindings.last() : QStringList{"no binding"};
    }

    TConfigHome FConfig;
    TDesktopSide FDesktop;
    qsizetype FSeen = 0;
    std::unique_ptr<TMainForm> FForm;
};

} // namespace

TEST_F(MainPortal, TheDesktopsKeysOpenLookUpAndAreBoundAgainWhenPreferencesChangeThem) {
    // The first binding carries both default shortcuts with their descriptions.
    EXPECT_EQ(LastBinding(1), QStringList({"open=CTRL+grave (Open the Lorewick window)",
                                           "search=CTRL+SHIFT+grave (Look up the selected text)"}));

    ASSERT_TRUE(FDesktop.Press("open"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return FForm->isVisible(); }, 3000));
    // Waits for the window to be both shown and active before the search key is pressed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));

    QGuiApplication::clipboard()->setText("zephyr");
    ASSERT_TRUE(FDesktop.Press("search"));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return FForm->CardWindows().ReusableCardWindow() != nullptr; }, 3000));
    // "zephyr" from the clipboard opens the fixture card "Zephyr Hound" in the reusable card
    // window.
    EXPECT_EQ(FForm->CardWindows().ReusableCardWindow()->windowTitle(), "Zephyr Hound");

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TPreferencesForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QLineEdit* edit = dialog->findChild<QLineEdit*>("OpenShortCutEdit");
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F5, Qt::ControlModifier);
        QTest::mouseClick(dialog->findChild<QPushButton*>("OkButton"), Qt::LeftButton);
    });
    FForm->RunAction(FForm->aPreferences);
    // Changing only the open key makes a second binding that still includes the unchanged search
    // shortcut.
    EXPECT_EQ(LastBinding(2), QStringList({"open=CTRL+F5 (Open the Lorewick window)",
                                           "search=CTRL+SHIFT+grave (Look up the selected text)"}));
}
