/*
 * Tests how clipboard changes and global hot keys become requests to the main window:
 * OpenRequested to bring it forward, and LookUpRequested with the clipboard text trimmed by
 * LookUpText. The fixture gives the lookup a clock that returns FNow, so each test sets the time
 * of every clipboard change by hand. It also records each signal, in order, in FTold. Two changes
 * close together count as a double copy. Open is asked for only when no window of ours is active.
 */
#include "app/ExternalLookup.h"
#include "app/ShortCuts.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A lookup with a clock of the test's own, and what it has told the main window, in order.
class ExternalLookup : public testing::Test {
protected:
    void SetUp() override {
        // Parented to FMainWindow, so it is deleted together with the window and needs no
        // teardown. The clock lambda reads FNow at each call.
        FLookup = new TExternalLookup(&FMainWindow, [this] { return FNow; });
        // Replacing the clipboard inside the Open handler shows whether a lookup uses text read
        // before Open or after it.
        QObject::connect(FLookup, &TExternalLookup::OpenRequested, [this] {
            FTold << "open";
            // Whatever opening does to the clipboard, the text read before is looked up.
            QGuiApplication::clipboard()->setText("changed by opening");
        });
        QObject::connect(FLookup, &TExternalLookup::LookUpRequested,
                         [this](const QString& text) { FTold << "look up " + text; });
    }

    // Two changes 300 ticks apart count as a double copy; the copy test shows 600 apart does not.
    void CopyTwice(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        FNow = 1000;
        FLookup->ClipboardMonitorChange(true);
        FNow = 1300;
        FLookup->ClipboardMonitorChange(true);
    }

    // An ASSERT in a void helper returns only from the helper; the test goes on and gtest records
    // the failure.
    static void Activate(QWidget& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget FMainWindow;
    TExternalLookup* FLookup = nullptr; // a child of the main window
    uint32_t FNow = 0;
    QStringList FTold;
};

} // namespace

// With no window of ours active, Open comes first. "Bayou" is still looked up although the Open
// handler replaced the clipboard, so the text was read before Open.
TEST_F(ExternalLookup, DoubleCopyInAnotherProgramOpensThenLooksUpTheTextItRead) {
    CopyTwice("Bayou");
    EXPECT_EQ(FTold, (QStringList{"open", "look up Bayou"}));
}

// Our own window in front suppresses Open but not the lookup.
TEST_F(ExternalLookup, DoubleCopyWhileAWindowOfOursIsInFrontOnlyLooksUp) {
    QWidget cardWindow;
    Activate(cardWindow);
    CopyTwice("Bayou");
    EXPECT_EQ(FTold, QStringList{"look up Bayou"});
}

TEST(LookUpText, DropsTheCharactersUpToCode32AtBothEndsOnly) {
    const std::pair<QString, QString> cases[] = {
        {"Moor Hound   \n", "Moor Hound"},
        {"\r\n\t Moor Hound", "Moor Hound"},
        {"  Moor  Hound\r\n", "Moor  Hound"},
        {QString("\001Bayou\037"), "Bayou"},
        {" \n\t ", ""},
        {"", ""},
        {"Bayou", "Bayou"},
        // Above code 32 nothing is trimmed, not even the no-break space.
        {QString::fromUtf8("\u00a0Bayou\u00a0"), QString::fromUtf8("\u00a0Bayou\u00a0")},
    };
    // Only codes 0 to 32 are trimmed, and only at the ends; inner runs of spaces stay.
    for (const auto& [selected, looked] : cases)
        EXPECT_EQ(LookUpText(selected), looked) << selected.toStdString();
}

TEST_F(ExternalLookup, TheHotKeyAndTheDoubleCopyLookUpTheTrimmedText) {
    CopyTwice("Bayou  \n");
    Activate(FMainWindow);
    QGuiApplication::clipboard()->setText("\tcabal\r\n");
    FLookup->WMHotKey(HotKeySearch);
    EXPECT_EQ(FTold, (QStringList{"open", "look up Bayou", "look up cabal"}));
}

// 600 ticks apart is no double copy. A change passed false is not counted, even 100 ticks after
// the one before.
TEST_F(ExternalLookup, CopiesThatAreNoDoubleCopyTellNothing) {
    QGuiApplication::clipboard()->setText("Bayou");
    FNow = 1000;
    FLookup->ClipboardMonitorChange(true);
    FNow = 1600;
    FLookup->ClipboardMonitorChange(true);
    FNow = 1700;
    FLookup->ClipboardMonitorChange(false);
    EXPECT_TRUE(FTold.isEmpty());
}

// An unknown hot key id is ignored. HotKeySearch reads the clipboard after Open, unlike the double
// copy, so it looks up the handler's replacement text. With the main window in front there is no
// Open, and the current clipboard is looked up.
TEST_F(ExternalLookup, HotKeysOpenAndSearchUnlessTheMainWindowIsInFront) {
    QGuiApplication::clipboard()->setText("cabal");
    FLookup->WMHotKey(0x1234); // not one of ours
    FLookup->WMHotKey(HotKeyOpen);
    EXPECT_EQ(FTold, QStringList{"open"});

    FTold.clear();
    FLookup->WMHotKey(HotKeySearch);
    EXPECT_EQ(FTold, (QStringList{"open", "look up changed by opening"}))
        << "the search reads the clipboard after its copy step and Open";

    FTold.clear();
    Activate(FMainWindow);
    QGuiApplication::clipboard()->setText("badger");
    FLookup->WMHotKey(HotKeySearch);
    EXPECT_EQ(FTold, QStringList{"look up badger"});
}
