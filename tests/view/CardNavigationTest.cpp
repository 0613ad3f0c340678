/*
 * Tests card navigation: first the bounded back/forward history on its own, then card windows
 * driven by keys, mouse buttons, tool buttons and link clicks over a fixture database. The fixture
 * points the state and data folders at temporary ones, switches to the fixture data folder and
 * loads its database. It shows a plain widget as the main window and answers link clicks with
 * OpenCard. Each test checks which card a window shows, whether the back and forward actions are
 * enabled, and the recent cards, favourites and clearing of history. Windows are closed before the
 * card stores are reset and the database is forgotten.
 */
#include "view/CardNavigation.h"
#include "data/Data.h"
#include "history/CardStore.h"
#include "support/ConfigHome.h"
#include "support/DataDir.h"
#include "support/TestPaths.h"
#include "view/CardWindows.h"
#include "view/WInfo.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

TEST(NavigationHistory, StepsLikeABrowser) {
    TNavigationHistory history;
    // An empty history has no current card and nothing behind it.
    EXPECT_EQ(history.Peek(-1), nullptr);
    EXPECT_EQ(history.Peek(0), nullptr);
    for (const char* id : {"a", "b", "B", "c"})
        history.Visit(id); // "B" is the card shown already
    // The three steps are a, b and c; "B" added none.
    ASSERT_EQ(history.Count(), 3);
    // Offsets count from the current step: -2 from "c" is "a".
    EXPECT_EQ(*history.Peek(-2), "a");
    EXPECT_EQ(history.Peek(1), nullptr);
    history.Move(-2);
    history.Move(-1); // no such step: stays
    EXPECT_EQ(*history.Peek(0), "a");
    history.Visit("d"); // a new card drops the steps ahead
    // Visiting "d" from "a" leaves "a" and "d".
    EXPECT_EQ(history.Count(), 2);
    EXPECT_EQ(history.Peek(1), nullptr);
    EXPECT_EQ(*history.Peek(-1), "a");
    // Clear keeps only the current card.
    history.Clear();
    EXPECT_EQ(history.Count(), 1);
    EXPECT_EQ(*history.Peek(0), "d");

    for (int i = 0; i < 60; ++i)
        history.Visit(std::to_string(i));
    EXPECT_EQ(history.Count(), int(TNavigationHistory::Capacity));
    // Visits "0" to "59" leave Capacity steps ending at "59"; the oldest kept one is "10", so 59 −
    // 10 + 1 = 50 steps remain, "d" included among the dropped.
    EXPECT_EQ(*history.Peek(1 - int(TNavigationHistory::Capacity)), "10");
}

namespace {

// A plain widget stands in for the main window, as in the card window tests; a link click is
// answered as the main window answers it.
class CardNavigation : public testing::Test {
protected:
    // Members are built first: FState and FData point their variables at temporary folders before
    // anything here reads them.
    CardNavigation() {
        ResetCardStoresForTesting();
        // Held in an optional so the data folder switches only after the card stores are reset. As
        // a member declared before Main and Windows, it is destroyed after them, so the database
        // is forgotten only once no window shows a card.
        FDataDir.emplace(FixturesDir + "view/Data/");
        LoadDatabase();
        Main.move(100, 50);
        Main.resize(258, 434);
        Main.show();
        // Lets the main window be shown before any card window refers to it.
        QApplication::processEvents();
        QObject::connect(&Windows, &TCardWindows::LinkClicked,
                         [this](const std::string& id) { Windows.OpenCard(id); });
    }
    ~CardNavigation() override {
        // Card windows go before the stores are reset and before FDataDir drops the database their
        // entries belong to.
        Windows.CloseAllCardWindows();
        ResetCardStoresForTesting();
    }

    // "Show Card" (active, so keys reach it), or with `newWindow` a window of its own.
    TInfoForm* Show(const std::string& id, bool newWindow = false) {
        // FindItem is dereferenced unchecked, so `id` must name a card in the fixture database.
        TInfoForm* window = Windows.ShowCard(*Database()->FindItem(id), newWindow, true);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        // Focus on the view, so that key clicks sent to it reach the window's shortcuts.
        window->RichView()->setFocus();
        return window;
    }

    static void ClickLink(TInfoForm* window, const QString& text, Qt::KeyboardModifiers keys) {
        QTextBrowser* view = window->RichView();
        const QTextCursor found = view->document()->find(text);
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor middle(view->document());
        // The click lands on the middle character of the first match: a match from 10 to 20 is
        // clicked at position 15, inside the link.
        middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, keys,
                          view->cursorRect(middle).center());
        // The click's effects land before the caller checks anything.
        QApplication::processEvents();
    }

    TEnvFolder FState{"XDG_STATE_HOME"};
    TEnvFolder FData{"XDG_DATA_HOME"};
    std::optional<TDataDir> FDataDir;
    QWidget Main;
    // Declared after Main, so it is destroyed before its parent widget.
    TCardWindows Windows{&Main};
};

} // namespace

// Every card the docked window shows is a step; keys, mouse buttons and tool buttons walk them.
TEST_F(CardNavigation, KeysMouseAndButtonsStepThroughLookupsAndLinks) {
    TInfoForm* window = Show("grove_sentinel");
    const auto key = [&](Qt::Key key) {
        QTest::keyClick(window->RichView(), key, Qt::AltModifier);
    };
    const auto mouse = [&](Qt::MouseButton button) {
        QTest::mouseClick(window->RichView()->viewport(), button, {}, QPoint(20, 20));
    };
    const auto button = [&](QAction* action) {
        // The tool buttons are found through the toolbar by its object name.
        auto* strip = window->findChild<QToolBar*>("TBXToolbar1");
        QTest::mouseClick(strip->widgetForAction(action), Qt::LeftButton);
    };
    QAction* back = window->Navigation()->BackAction;
    QAction* forward = window->Navigation()->ForwardAction;
    const struct {
        const char* Step;
        std::function<void()> Do;
        const char* Shown;
        bool CanGoBack, CanGoForward;
    } steps[] = {
        {"Alt+Left with nothing before", [&] { key(Qt::Key_Left); }, "Grove Sentinel", false,
         false},
        {"lookup", [&] { Show("quiet_pond"); }, "Quiet Pond", true, false},
        {"Alt+Left", [&] { key(Qt::Key_Left); }, "Grove Sentinel", false, true},
        {"mouse forward", [&] { mouse(Qt::ForwardButton); }, "Quiet Pond", true, false},
        {"mouse back", [&] { mouse(Qt::BackButton); }, "Grove Sentinel", false, true},
        {"Shift+link", [&] { ClickLink(window, "Quiet Pond", Qt::ShiftModifier); }, "Quiet Pond",
         true, false},
        {"lookup of the same card", [&] { Show("quiet_pond"); }, "Quiet Pond", true, false},
        {"lookup", [&] { Show("blank_slate"); }, "Blank Slate", true, false},
        {"back button", [&] { button(back); }, "Quiet Pond", true, true},
        {"Alt+Left", [&] { key(Qt::Key_Left); }, "Grove Sentinel", false, true},
        {"Alt+Right", [&] { key(Qt::Key_Right); }, "Quiet Pond", true, true},
        {"forward button", [&] { button(forward); }, "Blank Slate", true, false},
        {"Alt+Right with nothing after", [&] { key(Qt::Key_Right); }, "Blank Slate", true, false},
    };
    // The trace is set after Do, so it covers only the checks of the step.
    for (const auto& step : steps) {
        step.Do();
        SCOPED_TRACE(step.Step);
        // Every step reuses the one docked window; nothing is opened beside it.
        EXPECT_EQ(Windows.ReusableCardWindow(), window);
        EXPECT_EQ(window->windowTitle().toStdString(), step.Shown);
        EXPECT_EQ(Windows.CardWindows().Count(), 1) << "nothing opened beside it";
        EXPECT_EQ(back->isEnabled(), step.CanGoBack);
        EXPECT_EQ(forward->isEnabled(), step.CanGoForward);
        TInfoForm* registered = nullptr;
        // The registry maps the id of the card now shown to this window, so the window is
        // re-registered at each step.
        EXPECT_TRUE(Windows.CardWindows().TryGetObject(window->Item()->Id(), registered));
        EXPECT_EQ(registered, window);
    }
    // The recent cards: each card once, the last shown first.
    std::vector<std::string> recent;
    for (const TCardEntry& entry : RecentCards().Entries())
        recent.push_back(entry.Name);
    // Each card appears once although shown several times, the last shown first.
    EXPECT_EQ(recent, (std::vector<std::string>{"Blank Slate", "Quiet Pond", "Grove Sentinel"}));
}

// A plain link opens a window of its own, whose history starts there; a step to a card that
// another window shows brings that window forward and leaves this one where it is.
TEST_F(CardNavigation, WindowsKeepTheirOwnStepsAndOneWindowPerCard) {
    // The docked window shows Quiet Pond, then Grove Sentinel, so its back step leads to Quiet
    // Pond.
    TInfoForm* docked = Show("quiet_pond");
    Show("grove_sentinel");
    // A link without Shift opens a new window, unlike the Shift+link step above.
    ClickLink(docked, "Quiet Pond", {});
    TInfoForm* opened = nullptr;
    ASSERT_TRUE(Windows.CardWindows().TryGetObject("quiet_pond", opened));
    ASSERT_NE(opened, docked);
    EXPECT_FALSE(opened->Navigation()->BackAction->isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(opened));

    docked->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(docked));
    // Quiet Pond is shown by the other window, so the step is refused, the docked window stays on
    // Grove Sentinel and the other window is activated.
    EXPECT_FALSE(docked->Navigation()->Go(-1));
    EXPECT_EQ(docked->windowTitle(), "Grove Sentinel");
    EXPECT_TRUE(QTest::qWaitForWindowActive(opened)) << "the window of that card came forward";

    // Once that window is closed, the step goes through.
    delete opened;
    // With that window deleted, no other window shows Quiet Pond, and the same step now succeeds.
    EXPECT_TRUE(docked->Navigation()->Go(-1));
    EXPECT_EQ(docked->windowTitle(), "Quiet Pond");
}

TEST_F(CardNavigation, CtrlDTogglesTheStarAndTheFavourite) {
    TInfoForm* window = Show("grove_sentinel");
    QAction* star = window->Navigation()->FavouriteAction;
    EXPECT_FALSE(star->isChecked());
    QTest::keyClick(window->RichView(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(star->isChecked());
    EXPECT_TRUE(Favourites().Contains("grove_sentinel"));
    Show("quiet_pond");
    // The star is cleared for a card that is not a favourite.
    EXPECT_FALSE(star->isChecked());
    window->Navigation()->Go(-1);
    EXPECT_TRUE(star->isChecked()) << "the star follows the card shown";
    auto* strip = window->findChild<QToolBar*>("TBXToolbar1");
    // The tool button toggles the same action off again and removes the favourite.
    QTest::mouseClick(strip->widgetForAction(star), Qt::LeftButton);
    EXPECT_FALSE(star->isChecked());
    EXPECT_FALSE(Favourites().Contains("grove_sentinel"));
}

TEST_F(CardNavigation, ClearHistoryForgetsTheRecentCardsAndEveryWindowsSteps) {
    TInfoForm* window = Show("grove_sentinel");
    Show("quiet_pond");
    ClearCardHistory(Windows);
    EXPECT_TRUE(RecentCards().Entries().empty());
    EXPECT_FALSE(window->Navigation()->BackAction->isEnabled());
    // The card shown stays; only the steps around it and the recent cards go.
    EXPECT_EQ(window->windowTitle(), "Quiet Pond");
}
