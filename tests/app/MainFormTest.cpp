/*
 * Drives the main window with Qt Test key and mouse events on a seven-card fixture database,
 * checking the layout, how the list and the search box work together, card windows, menus, the
 * tray and how the program ends. The MainForm fixture keeps the user's settings in a folder of its
 * own for the whole suite. It points each test at a data folder, and ShowForm builds a new window
 * for each test after forgetting the database, so every test starts with a fresh load. Idle lets
 * the event loop run so that the actions' enabled states are brought up to date before they are
 * checked. Tests about the program's end run in a child process through EXPECT_EXIT, where
 * RunProgram runs the application's own loop and its result becomes the exit code.
 */
#include "app/ExternalLookup.h"
#include "app/IdlePreload.h"
#include "app/Main.h"
#include "common/HashList.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "data/xLib.h"
#include "history/CardStore.h"
#include "support/ConfigHome.h"
#include "support/DataDir.h"
#include "support/TestPaths.h"
#include "support/WholeFile.h"
#include "view/CardWindows.h"
#include "view/WInfo.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The fixture's cards in list order.
const QStringList SortedNames = {"Abandon", "Badger",        "Bayou",       "Bayou Lantern",
                                 "Cabal",   "Mirewick Sage", "Zephyr Hound"};

// Lets the event loop go idle once, the moment the action states are brought up to date.
void Idle() {
    // A local loop that quits after 5 ms. Meanwhile it handles the pending events and the idle
    // work that updates the action states.
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
}

// How the program's event loop came out.
enum TOutcome { Ended = 0, StillRunning = 3, WrongState = 4 };

// Runs the application's event loop with `step` as its first event: Ended when the program
// ended itself, StillRunning when it was still running a second later.
int RunProgram(const std::function<void()>& step) {
    // The step is queued at zero delay, so it runs only once exec has started. If the step ends
    // the program, exec returns 0 (Ended). If not, the second timer ends the loop after 1000 ms
    // with 3 (StillRunning).
    QTimer::singleShot(0, step);
    QTimer::singleShot(1000, [] { QCoreApplication::exit(StillRunning); });
    return QApplication::exec();
}

class MainForm : public testing::Test {
protected:
    // The window reads and writes the user's settings: keep them in a folder of ours.
    static void SetUpTestSuite() { FConfig = new TConfigHome; }
    // The settings folder is made once for the suite and removed after its last test.
    static void TearDownTestSuite() {
        delete FConfig;
        FConfig = nullptr;
    }

    // Every test starts on the fixture data. A test can switch folders with UseDataDir before
    // calling ShowForm.
    void SetUp() override { UseDataDir(FixturesDir + "app/Data/"); }
    void TearDown() override { FForm.reset(); }

    // Only while no window is open: the database is forgotten.
    void UseDataDir(const std::string& dataDir) { FDataDir.emplace(dataDir); }

    // Shows the window as the program does at start, which loads the list.
    TMainForm& ShowForm(bool debugSwitch = false) {
        // The old window goes before the database is forgotten, so the new window reads from the
        // folder currently chosen.
        FForm.reset(); // one main window at a time, each loading the database afresh
        ResetDatabaseForTesting();
        FForm = std::make_unique<TMainForm>(debugSwitch);
        FForm->show();
        FForm->activateWindow();
        // The window must be active: the focus and key tests that follow depend on it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
        return *FForm;
    }

    // Empty when no row is current, as after typing "0", which sorts before every name.
    QString CurrentName() const {
        const QModelIndex current = FForm->DataGrid->currentIndex();
        return current.isValid() ? current.data().toString() : QString();
    }
    int CurrentRow() const { return FForm->DataGrid->currentIndex().row(); }
    // Relies on the list's rows being in SortedNames order. A name that is not there gives row -1,
    // which is an invalid index.
    void MakeCurrent(const QString& name) {
        FForm->DataGrid->setCurrentIndex(
            FForm->DataGrid->model()->index(SortedNames.indexOf(name), 0));
    }
    static const TDataItem* Card(const std::string& id) { return Database()->FindItem(id); }
    TInfoForm* Reusable() const { return FForm->CardWindows().ReusableCardWindow(); }
    int OpenCardWindows() const { return FForm->CardWindows().CardWindows().Count(); }
    // The open card windows are keyed by card id. Null when no window shows that card.
    TInfoForm* CardWindow(const std::string& id) const {
        TInfoForm* window = nullptr;
        return FForm->CardWindows().CardWindows().TryGetObject(id, window) ? window : nullptr;
    }

    // Members are destroyed in reverse order, so FForm goes before FDataDir.
    std::optional<TDataDir> FDataDir; // declared before the window, so it outlives it
    std::unique_ptr<TMainForm> FForm;
    static TConfigHome* FConfig;
};
TConfigHome* MainForm::FConfig = nullptr;

} // namespace

// The frame has an exact size and place, and the window has no maximise button.
TEST_F(MainForm, IsLaidOutAsAFixedFrameAroundListAndSearchBox) {
    TMainForm& form = ShowForm();
    EXPECT_EQ(form.windowTitle(), "Lorewick");
    EXPECT_EQ(form.frameGeometry(), QRect(6, 6, 258, 434));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    // Each menu's entries are collected as texts, with separators written as "-".
    QStringList menus;
    QList<QStringList> entries;
    for (QAction* title : form.menuBar()->actions()) {
        menus << title->text();
        QStringList texts;
        for (QAction* entry : title->menu()->actions())
            texts << (entry->isSeparator() ? "-" : entry->text());
        entries << texts;
    }
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&View", "&Service", "&Help"}));
    EXPECT_EQ(entries, (QList<QStringList>{{"Exit"},
                                           {"Find..."},
                                           {"Show Card", "Show New Card"},
                                           {"Import Database"},
                                           {"Preferences...", "Clear History", "-", "About"}}));
    // The one entry of Service is hidden here: that menu is hidden; Edit holds "Find...".
    QStringList shown;
    // A title counts as shown only if it is visible and has a valid geometry in the bar. Service's
    // only entry is hidden, so its menu is not shown.
    for (QAction* title : form.menuBar()->actions())
        if (title->isVisible() && form.menuBar()->actionGeometry(title).isValid())
            shown << title->text();
    EXPECT_EQ(shown, (QStringList{"&File", "&Edit", "&View", "&Help"}));
    EXPECT_EQ(form.AutoShowBar->actions(), QList<QAction*>{form.aAutoShow});
    EXPECT_EQ(form.BottomBar->actions(), (QList<QAction*>{form.aShowCard, form.aCloseAllCards}));
    for (QToolBar* bar : {form.AutoShowBar, form.BottomBar}) {
        EXPECT_FALSE(bar->isMovable());
        EXPECT_FALSE(bar->isFloatable());
    }
    EXPECT_EQ(form.toolBarArea(form.BottomBar), Qt::BottomToolBarArea);
    EXPECT_EQ(form.PopupMenu->actions(), (QList<QAction*>{form.aOpen, form.aClose}));
    EXPECT_EQ(form.PopupMenu->defaultAction(), form.aOpen);
    EXPECT_TRUE(form.aOpen->font().bold());

    // The search strip: 27 pixels below the list, the box on its bottom edge.
    const QRect list = form.DataGrid->geometry();
    const QWidget* strip = form.SearchEdit->parentWidget();
    EXPECT_EQ(strip->height(), 27);
    EXPECT_EQ(strip->y(), list.bottom() + 1);
    EXPECT_EQ(form.SearchEdit->geometry(), QRect(0, 4, strip->width(), 23));
    for (QWidget* widget :
         {static_cast<QWidget*>(form.DataGrid), static_cast<QWidget*>(form.SearchEdit)}) {
        EXPECT_EQ(widget->font().family(), "Arial");
        EXPECT_EQ(widget->font().pixelSize(), 12);
        // The highlight is the same whether the window is active or not, so the current row looks
        // the same after the focus moves to a card window.
        EXPECT_EQ(widget->palette().color(QPalette::Inactive, QPalette::Highlight),
                  widget->palette().color(QPalette::Active, QPalette::Highlight));
    }
    EXPECT_EQ(form.DataGrid->visualRect(form.DataGrid->model()->index(1, 0)).height(), 17);
    EXPECT_EQ(form.DataGrid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// The first current row is the database's first item, which need not be the list's first row. Its
// name fills the box fully selected, so typing replaces it.
TEST_F(MainForm, FirstFillSortsTheListAndStartsOnTheDatabasesFirstCard) {
    TMainForm& form = ShowForm();
    QStringList rows;
    for (int row = 0; row < form.DataGrid->model()->rowCount(); ++row)
        rows << form.DataGrid->model()->index(row, 0).data().toString();
    EXPECT_EQ(rows, SortedNames);

    const TDataItem* first = Database()->Items(0);
    EXPECT_EQ(form.CurrentItem(), first);
    EXPECT_EQ(form.SearchEdit->text(), AnsiToQString(first->DisplayName()));
    EXPECT_EQ(form.SearchEdit->selectedText(), form.SearchEdit->text());
    EXPECT_FALSE(form.Busy());

    // Later shows do not fill the list again.
    MakeCurrent("Cabal");
    // Hiding and showing again must not refill the list; if it did, the current row would go back
    // to the first card.
    form.hide();
    form.show();
    EXPECT_EQ(CurrentName(), "Cabal");
}

TEST_F(MainForm, TypingMovesTheCurrentRowButNeverShowsACard) {
    TMainForm& form = ShowForm();
    struct Step {
        const char* typed; // replaces the search text
        QString current;   // "" for no current row
    };
    // "Bz" sorts between Bayou Lantern and Cabal, so the current row becomes the one above that
    // gap. "zz" sorts after every row, so the row stays. "0" sorts before the first row, so no row
    // is current.
    const Step steps[] = {
        {"b", "Badger"},
        {"ba", "Badger"},
        {"Bz", "Bayou Lantern"}, // the row above Cabal
        {"bayou", "Bayou"},      // an exact name comes before longer ones
        {"z", "Zephyr Hound"},
        {"zz", "Zephyr Hound"}, // sorts after every row: stays where it was
        {"0", ""},              // sorts before the first row: no row current
    };
    for (const Step& step : steps) {
        form.SearchEdit->clear();
        QTest::keyClicks(form.SearchEdit, step.typed);
        EXPECT_EQ(CurrentName(), step.current) << step.typed;
        EXPECT_EQ(form.SearchEdit->text(), step.typed); // the list's moves do not touch the box
    }
    // Idle lets the action states update. After "0" nothing is current, so Show Card is off and no
    // card was shown.
    Idle();
    EXPECT_FALSE(form.aShowCard->isEnabled());
    EXPECT_EQ(OpenCardWindows(), 0);

    form.SearchEdit->setText("cab");
    EXPECT_EQ(CurrentName(), "Cabal");
    // Clearing the box does not search for an empty text, so the row found for "cab" stays and
    // Show Card is on again.
    form.SearchEdit->clear(); // deleting the whole text leaves the row
    EXPECT_EQ(CurrentName(), "Cabal");
    Idle();
    EXPECT_TRUE(form.aShowCard->isEnabled());
}

// Down copies the next row's name into the box, fully selected, so the letter typed next replaces
// it and the search starts over from "m".
TEST_F(MainForm, DownInTheSearchBoxTakesTheNextNameAndALetterStartsAfresh) {
    TMainForm& form = ShowForm();
    form.SearchEdit->setFocus();
    QTest::keyClicks(form.SearchEdit, "bad");
    QTest::keyClick(form.SearchEdit, Qt::Key_Down);
    EXPECT_EQ(CurrentName(), "Bayou");
    EXPECT_EQ(form.SearchEdit->text(), "Bayou");
    EXPECT_EQ(form.SearchEdit->selectedText(), "Bayou");
    EXPECT_TRUE(form.SearchEdit->hasFocus());

    QTest::keyClick(form.SearchEdit, Qt::Key_M);
    EXPECT_EQ(form.SearchEdit->text(), "m");
    EXPECT_EQ(CurrentName(), "Mirewick Sage");
}

// Each case starts on Cabal with the box's cursor at 2, so Home going to 0 and End going to 5, the
// length of "Cabal", show that the cursor moved. Without Ctrl, Home and End edit the box even when
// the list has the focus. With Ctrl they move the list to its first or last row, and the box takes
// that row's name. The focus stays where it was.
TEST_F(MainForm, HomeAndEndEditTheBoxWhileCtrlHomeAndCtrlEndMoveTheList) {
    TMainForm& form = ShowForm();
    struct Case {
        bool inList; // the key goes to the list, else to the search box
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString current; // after starting on Cabal
        int cursor;      // of the search box; -1 when the list moved instead
    };
    const Case cases[] = {
        {false, Qt::Key_Home, Qt::NoModifier, "Cabal", 0},
        {false, Qt::Key_End, Qt::NoModifier, "Cabal", 5},
        {false, Qt::Key_Home, Qt::ControlModifier, "Abandon", -1},
        {false, Qt::Key_End, Qt::ControlModifier, "Zephyr Hound", -1},
        {true, Qt::Key_Home, Qt::NoModifier, "Cabal", 0},
        {true, Qt::Key_End, Qt::NoModifier, "Cabal", 5},
        {true, Qt::Key_Home, Qt::ControlModifier, "Abandon", -1},
        {true, Qt::Key_End, Qt::ControlModifier, "Zephyr Hound", -1},
    };
    for (const Case& c : cases) {
        QWidget* target = c.inList ? static_cast<QWidget*>(form.DataGrid) : form.SearchEdit;
        target->setFocus();
        MakeCurrent("Cabal");
        form.SearchEdit->setCursorPosition(2);
        QTest::keyClick(target, c.key, c.modifiers);
        const QString what =
            QString("%1 %2 in %3").arg(c.key).arg(c.modifiers).arg(c.inList ? "list" : "box");
        EXPECT_EQ(CurrentName(), c.current) << what.toStdString();
        if (c.cursor >= 0) {
            EXPECT_EQ(form.SearchEdit->text(), "Cabal") << what.toStdString();
            EXPECT_EQ(form.SearchEdit->cursorPosition(), c.cursor) << what.toStdString();
        } else
            EXPECT_EQ(form.SearchEdit->text(), c.current) << what.toStdString();
        EXPECT_TRUE(target->hasFocus()) << what.toStdString();
    }
}

// Letters, Backspace, Left and Delete typed in the list go to the box, and the list keeps the
// focus. After "mIRE" the cursor is at the end. Left puts it before the E, and Delete removes that
// E, leaving "mIR".
TEST_F(MainForm, KeysTypedInTheListEditTheSearchBox) {
    TMainForm& form = ShowForm();
    form.DataGrid->setFocus();
    MakeCurrent("Abandon");
    QTest::keyClick(form.DataGrid, Qt::Key_M);
    EXPECT_EQ(form.SearchEdit->text(), "m");
    EXPECT_EQ(CurrentName(), "Mirewick Sage");
    QTest::keyClicks(form.DataGrid, "IREZ");
    EXPECT_EQ(form.SearchEdit->text(), "mIREZ");
    QTest::keyClick(form.DataGrid, Qt::Key_Backspace);
    EXPECT_EQ(form.SearchEdit->text(), "mIRE");
    QTest::keyClick(form.DataGrid, Qt::Key_Left);
    QTest::keyClick(form.DataGrid, Qt::Key_Delete);
    EXPECT_EQ(form.SearchEdit->text(), "mIR");
    EXPECT_TRUE(form.DataGrid->hasFocus());

    // Up and Down stay with the list, which copies the new name into the box.
    QTest::keyClick(form.DataGrid, Qt::Key_Up);
    EXPECT_EQ(CurrentName(), "Cabal");
    EXPECT_EQ(form.SearchEdit->text(), "Cabal");
    EXPECT_EQ(form.SearchEdit->selectedText(), "Cabal");
}

// Tab takes the focus to the box and clears the selection of the name the list put there, so the
// next key adds to it instead of replacing it.
TEST_F(MainForm, EnteringTheSearchBoxFromTheListCancelsItsSelection) {
    TMainForm& form = ShowForm();
    form.DataGrid->setFocus();
    MakeCurrent("Bayou");
    ASSERT_EQ(form.SearchEdit->selectedText(), "Bayou");
    QTest::keyClick(form.DataGrid, Qt::Key_Tab);
    ASSERT_TRUE(form.SearchEdit->hasFocus());
    EXPECT_EQ(form.SearchEdit->text(), "Bayou");
    EXPECT_FALSE(form.SearchEdit->hasSelectedText());
}

// Ctrl+Z must not undo the typing: both the text and the row found for it stay.
TEST_F(MainForm, SearchBoxKeepsNoUndo) {
    TMainForm& form = ShowForm();
    form.SearchEdit->setFocus();
    form.SearchEdit->clear();
    QTest::keyClicks(form.SearchEdit, "ba");
    QTest::keyClick(form.SearchEdit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form.SearchEdit->text(), "ba");
    EXPECT_EQ(CurrentName(), "Badger");
}

// Run for the box and then for the list. Return shows the card in the reusable docked window and
// leaves this window active. Ctrl+Return opens a second, separate window that becomes active. The
// main window is activated again before the next round.
TEST_F(MainForm, EnterShowsTheCardBesideTheWindowAndCtrlEnterInANewOne) {
    TMainForm& form = ShowForm();
    for (QWidget* target :
         {static_cast<QWidget*>(form.SearchEdit), static_cast<QWidget*>(form.DataGrid)}) {
        FForm->CardWindows().CloseAllCardWindows();
        target->setFocus();
        MakeCurrent("Badger");
        QTest::keyClick(target, Qt::Key_Return);
        ASSERT_NE(Reusable(), nullptr);
        EXPECT_EQ(Reusable()->Item(), Card("badger"));
        EXPECT_EQ(QApplication::activeWindow(), &form); // the focus stays here

        MakeCurrent("Cabal");
        QTest::keyClick(target, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(OpenCardWindows(), 2);
        TInfoForm* cabal = CardWindow("cabal");
        ASSERT_NE(cabal, nullptr);
        EXPECT_NE(cabal, Reusable());
        EXPECT_TRUE(QTest::qWaitForWindowActive(cabal));
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
}

// A double click behaves like Return. With Ctrl it opens a new window, separate from the reusable
// one, and that window becomes active.
TEST_F(MainForm, DoubleClickShowsTheCardAndWithCtrlOpensANewActiveWindow) {
    TMainForm& form = ShowForm();
    const QRect bayou =
        form.DataGrid->visualRect(form.DataGrid->model()->index(SortedNames.indexOf("Bayou"), 0));
    QTest::mouseDClick(form.DataGrid->viewport(), Qt::LeftButton, Qt::NoModifier, bayou.center());
    ASSERT_NE(Reusable(), nullptr);
    EXPECT_EQ(Reusable()->Item(), Card("bayou"));
    EXPECT_EQ(QApplication::activeWindow(), &form);

    const QRect cabal =
        form.DataGrid->visualRect(form.DataGrid->model()->index(SortedNames.indexOf("Cabal"), 0));
    QTest::mouseDClick(form.DataGrid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                       cabal.center());
    TInfoForm* window = CardWindow("cabal");
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window, Reusable());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

// Switching auto-show on shows the current card at once. Moves in the list show the new card
// without taking the focus. Typing moves the row to Cabal but keeps Badger shown. After switching
// it off, Down in the box shows nothing.
TEST_F(MainForm, AutoShowFollowsMovesInTheListButNotTyping) {
    TMainForm& form = ShowForm();
    MakeCurrent("Abandon");
    form.DataGrid->setFocus();
    form.aAutoShow->trigger(); // on: shows the current card at once
    ASSERT_NE(Reusable(), nullptr);
    EXPECT_EQ(Reusable()->Item(), Card("abandon"));

    QTest::keyClick(form.DataGrid, Qt::Key_Down);
    EXPECT_EQ(Reusable()->Item(), Card("badger"));
    EXPECT_EQ(QApplication::activeWindow(), &form);
    EXPECT_TRUE(form.DataGrid->hasFocus());

    form.SearchEdit->setFocus();
    form.SearchEdit->selectAll();
    QTest::keyClicks(form.SearchEdit, "ca");
    EXPECT_EQ(CurrentName(), "Cabal");
    EXPECT_EQ(Reusable()->Item(), Card("badger"));
    EXPECT_EQ(OpenCardWindows(), 1);

    form.aAutoShow->trigger(); // off
    QTest::keyClick(form.SearchEdit, Qt::Key_Down);
    EXPECT_EQ(Reusable()->Item(), Card("badger"));
}

// Auto-show is on only to check that LookUp needs no help from it. The box holds "mire", fully
// selected and focused, and the card the prefix finds is shown.
TEST_F(MainForm, LookUpPutsTheTextInTheBoxAndShowsTheCardItFinds) {
    TMainForm& form = ShowForm();
    form.aAutoShow->trigger(); // nothing current to show yet
    FForm->CardWindows().CloseAllCardWindows();
    form.LookUp("mire");
    EXPECT_EQ(form.SearchEdit->text(), "mire");
    EXPECT_EQ(form.SearchEdit->selectedText(), "mire");
    EXPECT_TRUE(form.SearchEdit->hasFocus());
    EXPECT_EQ(CurrentName(), "Mirewick Sage");
    ASSERT_NE(Reusable(), nullptr);
    EXPECT_EQ(Reusable()->Item(), Card("mirewick_sage"));
    EXPECT_EQ(OpenCardWindows(), 1);
    EXPECT_FALSE(form.Busy());

    // No name begins with "Bz": the row moves to the one above the gap, and the last card stays
    // shown.
    form.LookUp("Bz"); // no name begins with it: the row moves, no card is shown
    EXPECT_EQ(CurrentName(), "Bayou Lantern");
    EXPECT_EQ(Reusable()->Item(), Card("mirewick_sage"));
    EXPECT_EQ(form.SearchEdit->text(), "Bz");
}

// A selection that no name begins with still shows the card it names, and ordinary text
// shows none; the search box keeps what was looked up either way.
TEST_F(MainForm, LookUpShowsTheCardADecklistLineOrSentenceNames) {
    // No name begins with this text, so the forgiving steps take off the count, the period and the
    // plural. The box still shows the text exactly as it was looked up.
    TMainForm& form = ShowForm();
    FForm->CardWindows().CloseAllCardWindows();
    form.LookUp("2x Zephyr Hounds.");
    EXPECT_EQ(form.SearchEdit->text(), "2x Zephyr Hounds.");
    EXPECT_EQ(CurrentName(), "Zephyr Hound");
    ASSERT_NE(Reusable(), nullptr);
    EXPECT_EQ(Reusable()->Item(), Card("zephyr_hound"));
    EXPECT_FALSE(form.Busy());

    // Ordinary text finds no card. The shown card and the count of windows stay the same, and only
    // the box takes the text.
    form.LookUp("Thanks for the help");
    EXPECT_EQ(Reusable()->Item(), Card("zephyr_hound"));
    EXPECT_EQ(form.SearchEdit->text(), "Thanks for the help");
    EXPECT_EQ(OpenCardWindows(), 1);
}

// Alt with a title's letter or F10 opens a menu; the letters are underlined only while Alt is
// held.
TEST_F(MainForm, MenuKeysOpenTheMenus) {
    TMainForm& form = ShowForm();
    QMenuBar* bar = form.menuBar();
    // Reads the style's hint for the bar, which is on only while Alt is held down.
    const auto underlined = [bar] {
        return bar->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, bar) != 0;
    };
    EXPECT_FALSE(underlined());
    QTest::keyPress(form.SearchEdit, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(underlined());
    QTest::keyRelease(form.SearchEdit, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_FALSE(underlined());

    const struct {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        QAction* Title;
    } cases[] = {
        {"Alt+F", Qt::Key_F, Qt::AltModifier, form.aFile},
        {"Alt+H", Qt::Key_H, Qt::AltModifier, form.aHelp},
        {"Alt+V", Qt::Key_V, Qt::AltModifier, form.aView},
        {"F10", Qt::Key_F10, Qt::NoModifier, form.aFile},
    };
    // Each key must make its title's menu the active popup. F10 opens the first title, File. Each
    // popup is closed before the next key.
    for (const auto& c : cases) {
        QTest::keyClick(form.SearchEdit, c.Key, c.Modifiers);
        // Lets the menu open before the active popup is read.
        QApplication::processEvents();
        QWidget* popup = QApplication::activePopupWidget();
        EXPECT_EQ(popup, c.Title->menu()) << c.Name;
        if (popup)
            popup->close();
        QApplication::processEvents();
    }
}

// A line copied twice from a terminal, with its blanks and line end.
TEST_F(MainForm, DoubleCopyLooksUpTheTrimmedTextAndShowsItInTheBox) {
    // Two change notices in a row stand for the same text copied twice. The blanks and the line
    // end are trimmed before the lookup and before the text goes into the box.
    TMainForm& form = ShowForm();
    form.aAutoShow->trigger();
    FForm->CardWindows().CloseAllCardWindows();
    QGuiApplication::clipboard()->setText("  Mirewick Sage   \n");
    form.ExternalLookup->ClipboardMonitorChange(true);
    form.ExternalLookup->ClipboardMonitorChange(true);
    EXPECT_EQ(form.SearchEdit->text(), "Mirewick Sage");
    ASSERT_NE(Reusable(), nullptr);
    EXPECT_EQ(Reusable()->Item(), Card("mirewick_sage"));
}

// An unknown id opens nothing. The id in capitals still opens the card whose window is keyed
// "bayou".
TEST_F(MainForm, OpenCardShowsKnownIdentifiersInANewActiveWindow) {
    ShowForm();
    FForm->OpenCard("no_such_card");
    EXPECT_EQ(OpenCardWindows(), 0);
    FForm->OpenCard("BAYOU");
    TInfoForm* window = CardWindow("bayou");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Item(), Card("bayou"));
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

// A click on a link in a card page comes to this window's OpenCard.
TEST_F(MainForm, ALinkInACardPageOpensItsCardInANewActiveWindow) {
    // Badger's page holds a link with the text "Bayou". The click goes to the middle of that text,
    // well inside the link's edges.
    ShowForm().LookUp("badger");
    ASSERT_NE(Reusable(), nullptr);
    QTextBrowser* view = Reusable()->RichView();
    const QTextCursor link = view->document()->find("Bayou");
    ASSERT_FALSE(link.isNull());
    QTextCursor middle(view->document());
    middle.setPosition((link.selectionStart() + link.selectionEnd()) / 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(middle).center());
    TInfoForm* window = CardWindow("bayou");
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window, Reusable());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

// With a row current, Close and Show Card are on, and the import entry stays hidden.
TEST_F(MainForm, ActionStatesFollowTheCurrentRowAndTheImportStaysHidden) {
    TMainForm& form = ShowForm();
    Idle();
    EXPECT_TRUE(form.aClose->isEnabled());
    EXPECT_TRUE(form.aShowCard->isEnabled());
    EXPECT_FALSE(form.aImport->isVisible());

    // With no row current, Return and the button click open nothing. Show New Card is still
    // enabled but has no card to show.
    form.Search("0"); // no row current
    Idle();
    EXPECT_FALSE(form.aShowCard->isEnabled());
    // A disabled action runs neither from its key nor from its button.
    QTest::keyClick(form.SearchEdit, Qt::Key_Return);
    QTest::mouseClick(form.BottomBar->widgetForAction(form.aShowCard), Qt::LeftButton);
    form.aShowNewCard->trigger(); // enabled, but nothing to show
    EXPECT_EQ(OpenCardWindows(), 0);

    // The states are brought up to date before a key runs its action, idle or not.
    form.Search("ab");
    QTest::keyClick(form.SearchEdit, Qt::Key_Return);
    EXPECT_EQ(OpenCardWindows(), 1);
}

// Visible only for this exact path: case, backslashes and the lack of a trailing blank all matter.
// An empty path does not match.
TEST(ImportCommand, IsOfferedOnlyForTheDevelopmentMachinesExactPath) {
    EXPECT_TRUE(ImportCommandVisible("E:\\Projects\\Lorewick\\Lorewick.exe"));
    for (const char* path :
         {"e:\\projects\\lorewick\\lorewick.exe", "E:\\Projects\\Lorewick\\Lorewick.exe ",
          "E:/Projects/Lorewick/Lorewick.exe", "/usr/bin/lorewick", ""})
        EXPECT_FALSE(ImportCommandVisible(path)) << path;
}

// Only Shift, Ctrl and Alt pass through; Keypad and Meta are dropped.
TEST(KeyData, CarriesShiftCtrlAndAltOnly) {
    EXPECT_EQ(KeyDataFromShift(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                               Qt::KeypadModifier | Qt::MetaModifier),
              Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(KeyDataFromShift(Qt::NoModifier), Qt::NoModifier);
}

// An empty temporary folder makes the load fail. A database object still exists, empty, so the
// list and the box are empty and nothing can be shown or typed into view.
TEST_F(MainForm, AnEmptyDatabaseLeavesListAndBoxEmpty) {
    QTemporaryDir noDatabase;
    UseDataDir(noDatabase.path().toStdString() + "/");
    TMainForm& form = ShowForm(); // the failed load is swallowed
    ASSERT_NE(Database(), nullptr);
    EXPECT_EQ(form.DataGrid->model()->rowCount(), 0);
    EXPECT_EQ(form.SearchEdit->text(), "");
    Idle();
    EXPECT_FALSE(form.aShowCard->isEnabled());
    form.aShowNewCard->trigger();
    QTest::keyClicks(form.SearchEdit, "b");
    EXPECT_EQ(form.DataGrid->currentIndex().isValid(), false);
    EXPECT_EQ(OpenCardWindows(), 0);
}

// Whether the program ends is seen in a child process running the application's own event
// loop, the only loop that the program's end stops for good.
TEST_F(MainForm, CloseRequestHidesAndClosesCardsButOnlyDebugEndsTheProgram) {
    // The threadsafe style runs the test binary again for the child, so the child starts clean and
    // runs only this test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool debug : {false, true}) {
        // In the child: one card is opened by id and one by lookup, so two windows are open; any
        // other count exits with 4. The close runs inside the program's loop. The loop's outcome
        // is passed on only if the window and every card window ended up closed. Without debug the
        // loop is still running after a second (3); with debug it has ended (0).
        const auto closeWithCardsOpen = [this, debug] {
            TMainForm& form = ShowForm(debug);
            form.OpenCard("badger");
            form.LookUp("cabal");
            if (OpenCardWindows() != 2)
                std::_Exit(WrongState);
            const int outcome = RunProgram([&form] { form.close(); });
            const bool closedEverything =
                !form.isVisible() && OpenCardWindows() == 0 && !Reusable();
            std::_Exit(closedEverything ? outcome : WrongState);
        };
        EXPECT_EXIT(closeWithCardsOpen(), testing::ExitedWithCode(debug ? Ended : StillRunning), "")
            << "debug " << debug;
    }
}

// The main window is hidden first, so the card window is the last one visible. Closing it must
// still leave the loop running, giving 3.
TEST_F(MainForm, ClosingTheLastCardWindowWhileHiddenKeepsTheProgramRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto closeLastCard = [this] {
        TMainForm& form = ShowForm();
        form.close();
        form.OpenCard("badger");
        TInfoForm* window = CardWindow("badger");
        std::_Exit(window ? RunProgram([window] { window->close(); }) : WrongState);
    };
    EXPECT_EXIT(closeLastCard(), testing::ExitedWithCode(StillRunning), "");
}

// Exit from the hidden window ends the program, and it also closes a card window that was opened
// after the main window was hidden.
TEST_F(MainForm, ExitEndsTheProgramAlsoFromTheTrayWhileHidden) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto exitWhileHidden = [this] {
        TMainForm& form = ShowForm();
        form.OpenCard("badger");
        form.close();
        form.OpenCard("cabal"); // a link followed in a card window left open
        const int outcome = RunProgram([&form] { form.aClose->trigger(); });
        std::_Exit(!form.isVisible() && OpenCardWindows() == 0 ? outcome : WrongState);
    };
    EXPECT_EXIT(exitWhileHidden(), testing::ExitedWithCode(Ended), "");
}

// Ctrl+Q in the box runs Exit: the window hides, the card closes and the loop ends with 0.
TEST_F(MainForm, CtrlQRunsExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto pressCtrlQ = [this] {
        TMainForm& form = ShowForm();
        form.OpenCard("badger");
        const int outcome = RunProgram(
            [&form] { QTest::keyClick(form.SearchEdit, Qt::Key_Q, Qt::ControlModifier); });
        std::_Exit(!form.isVisible() && OpenCardWindows() == 0 ? outcome : WrongState);
    };
    EXPECT_EXIT(pressCtrlQ(), testing::ExitedWithCode(Ended), "");
}

// After SessionEnding, the same close request that otherwise only hides the window ends the loop.
TEST_F(MainForm, SessionEndLetsTheCloseRequestEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto endSession = [this] {
        TMainForm& form = ShowForm();
        form.SessionEnding();
        std::_Exit(RunProgram([&form] { form.close(); }));
    };
    EXPECT_EXIT(endSession(), testing::ExitedWithCode(Ended), "");
}

// The focus was put in the list before the window was hidden, yet Open gives it to the search box.
// The second half does the same from a minimised window, which Open restores.
TEST_F(MainForm, OpenShowsAHiddenOrMinimisedWindowWithTheFocusInTheSearchBox) {
    TMainForm& form = ShowForm();
    form.DataGrid->setFocus();
    form.close();
    ASSERT_FALSE(form.isVisible());
    form.aOpen->trigger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    // the widget that has the keyboard focus while the window is active
    EXPECT_EQ(form.focusWidget(), form.SearchEdit);

    form.DataGrid->setFocus();
    form.showMinimized();
    form.aOpen->trigger();
    EXPECT_FALSE(form.isMinimized());
    EXPECT_EQ(form.focusWidget(), form.SearchEdit);
}

// The signals are emitted by hand: a single click leaves the hidden window hidden, and a double
// click opens it.
TEST_F(MainForm, TrayDoubleClickOpensAndASingleClickDoesNothing) {
    TMainForm& form = ShowForm();
    form.close();
    emit form.TrayIcon->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(form.isVisible());
    emit form.TrayIcon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(form.isVisible());
}

// A window that is built but not shown reads no database; the first Open loads it and fills the
// list.
TEST_F(MainForm, WithAutoTheDatabaseWaitsForTheFirstOpen) {
    ResetDatabaseForTesting();
    FForm = std::make_unique<TMainForm>();
    EXPECT_EQ(Database(), nullptr);
    // Offscreen has no tray, and none can come: the icon is shown on X11 (the desktop tests).
    EXPECT_EQ(FForm->TrayIcon->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
    FForm->aOpen->trigger();
    ASSERT_NE(Database(), nullptr);
    EXPECT_EQ(FForm->DataGrid->model()->rowCount(), SortedNames.size());
}

// The docked window's frame starts one pixel right of the main frame, at the same top. It must
// follow both the move and the resize that makes the window wider.
TEST_F(MainForm, TheDockedCardWindowFollowsTheMainWindow) {
    TMainForm& form = ShowForm();
    form.LookUp("badger");
    TInfoForm* docked = Reusable();
    ASSERT_NE(docked, nullptr);
    form.move(40, 50);
    const QRect frame = form.frameGeometry();
    EXPECT_EQ(docked->frameGeometry().topLeft(), QPoint(frame.right() + 1, frame.top()));
    form.resize(form.width() + 30, form.height());
    EXPECT_EQ(docked->frameGeometry().topLeft(),
              QPoint(form.frameGeometry().right() + 1, frame.top()));
}

// No message box at start: the list itself says which folder, what is wrong and how to import.
TEST_F(MainForm, WithoutAUsableDatabaseTheListSaysWhereWhatAndHowToImport) {
    // Each case rebuilds the folder from nothing. For the damaged file, the text must hold the
    // parse error's start with the file's path.
    struct TCase {
        const char* What;
        bool Folder;
        QByteArray Oracle; // null: no file
        QString Problem;
    };
    QTemporaryDir root;
    const QString dir = root.path() + "/Data/";
    const TCase cases[] = {
        {"no folder", false, {}, "\nThis folder does not exist.\n"},
        {"an empty folder",
         true,
         {},
         "\nThe database files oracle.xml and cards_summary.xml are not in this folder.\n"},
        {"a summary alone", true, {}, "\nThe database file oracle.xml is not in this folder.\n"},
        {"a damaged file", true, "<cards><card name=", "): " + dir + "oracle.xml [line 1 pos "},
    };
    for (const TCase& c : cases) {
        QDir(dir).removeRecursively();
        if (c.Folder)
            QDir().mkpath(dir);
        if (!c.Oracle.isNull())
            WriteFile(dir + "oracle.xml", c.Oracle);
        // Only this case puts a summary in the folder, so only oracle.xml is reported missing.
        if (c.What == std::string("a summary alone"))
            WriteFile(dir + "cards_summary.xml", "<table/>");
        UseDataDir(dir.toStdString());
        TMainForm& form = ShowForm();
        EXPECT_EQ(form.DataGrid->model()->rowCount(), 0) << c.What;
        auto* state = form.DataGrid->viewport()->findChild<QLabel*>("EmptyState");
        ASSERT_NE(state, nullptr) << c.What;
        EXPECT_TRUE(state->isVisible()) << c.What;
        for (const QString& part :
             {"Data folder: " + dir + "\n", c.Problem,
              "into " + dir + " and run:\nlorewick -import -data '" + dir + "'"})
            EXPECT_TRUE(state->text().contains(part))
                << c.What << ": " << part.toStdString() << "\n"
                << state->text().toStdString();
        EXPECT_FALSE(state->text().contains("not found") && c.Oracle.isNull())
            << c.What << ": the parse error of a missing file";
    }

    // With a usable database the label either does not exist or is hidden.
    UseDataDir(FixturesDir + "app/Data/");
    TMainForm& form = ShowForm();
    auto* state = form.DataGrid->viewport()->findChild<QLabel*>("EmptyState");
    EXPECT_TRUE(state == nullptr || !state->isVisible());
}

// The text starts with the version line and ends with the list's count, here 7 cards.
TEST_F(MainForm, AboutShowsTheVersionAndHowManyCardsTheListHolds) {
    TMainForm& form = ShowForm();
    form.aAbout->trigger();
    QMessageBox* about = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            about = box;
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "About Lorewick");
    EXPECT_TRUE(about->text().startsWith("Lorewick " LOREWICK_VERSION "\n"));
    EXPECT_TRUE(about->text().endsWith("\n" + QString::number(SortedNames.size()) + " cards"));
    about->close();
}

// After a start with "auto", the idle preload reads the database and fills the hidden window's
// list; Open then shows the list as a start that showed the window would, without reading.
// The card page it paints unseen on the way leaves no window and no recent card behind.
TEST_F(MainForm, AnIdlePreloadFillsTheHiddenListThatOpenShows) {
    // A shown window first records its first current row and its row count. It is then destroyed
    // and the database forgotten, and the count of recent cards is noted so that the preload can
    // be seen to add none.
    TMainForm& shown = ShowForm();
    const QString firstCurrent = CurrentName();
    const int rows = shown.DataGrid->model()->rowCount();
    FForm.reset();
    ResetDatabaseForTesting();
    const std::size_t recent = RecentCards().Entries().size();

    FForm = std::make_unique<TMainForm>();
    new TIdlePreload(*FForm, 0);
    // Wait up to 10 seconds for the preload to fill the hidden window's list.
    QTRY_VERIFY_WITH_TIMEOUT(FForm->DataGrid->model()->rowCount() == rows, 10000);
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(CurrentName(), firstCurrent);
    EXPECT_EQ(FForm->CardWindows().CardWindows().Count(), 0);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TInfoForm*>(window), nullptr) << "a card window was left";
    EXPECT_EQ(RecentCards().Entries().size(), recent);
    const TDatabase* preloaded = Database();
    // Open must show the window with the same database object, which shows that it did not read
    // the database again.
    FForm->RunAction(FForm->aOpen);
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(Database(), preloaded);
    EXPECT_EQ(FForm->DataGrid->model()->rowCount(), rows);
    EXPECT_EQ(CurrentName(), firstCurrent);
}
