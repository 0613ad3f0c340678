#include "view/WInfo.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "data/xLib.h"
#include "support/DataDir.h"
#include "support/TestPaths.h"
#include "view/CardPage.h"
#include "view/CardPictures.h"
#include "view/CardWindows.h"
#include "view/PageImport.h"
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <tuple>

namespace {

const TDataItem& Card(const std::string& id) {
    const TDataItem* item = Database()->FindItem(id);
    if (!item)
        throw std::runtime_error("no card " + id);
    return *item;
}

// A plain widget stands in for the main window: the card windows only need its frame and
// its activation. A link click is answered as the main window answers it.
class CardWindow : public testing::Test {
protected:
    CardWindow() {
        UseDatabase(FixturesDir + "view/Data/");
        Main.setWindowTitle("main");
        Main.move(100, 50);
        Main.resize(258, 434);
        Main.show();
        Main.activateWindow();
        QApplication::processEvents();
        StartAfresh();
    }

    // Loads the card database of `dataDir`. Only while no card window exists: switching
    // destroys the entries.
    void UseDatabase(const std::string& dataDir) {
        FDataDir.emplace(dataDir);
        LoadDatabase();
    }

    // The card windows of a main window just made: none open, no width, no zoom.
    void StartAfresh() {
        Windows = std::make_unique<TCardWindows>(&Main);
        QObject::connect(Windows.get(), &TCardWindows::LinkClicked, [this](const std::string& id) {
            Opened.push_back(id);
            Windows->OpenCard(id);
        });
    }

    // "Show Card" and "Show New Card" as the main window runs them.
    TInfoForm* ShowCard(const std::string& id, bool newWindow, bool activate) {
        TInfoForm* window = Windows->ShowCard(Card(id), newWindow, activate);
        QApplication::processEvents();
        return window;
    }

    QPoint Frame() const { return Main.frameGeometry().topLeft(); }
    QPoint Dock() const { return Frame() + QPoint(Main.frameGeometry().width(), 0); }

    TInfoForm* Registered(const std::string& id) const {
        TInfoForm* window = nullptr;
        Windows->CardWindows().TryGetObject(id, window);
        return window;
    }

    // Clicks the middle of the first occurrence of `text` in the window's page.
    static void ClickText(TInfoForm* window, const QString& text) {
        QTextBrowser* view = window->RichView();
        QTextCursor found = view->document()->find(text);
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor middle(view->document());
        middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
        const QPoint point = view->cursorRect(middle).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
        QApplication::processEvents();
    }

    std::optional<TDataDir> FDataDir;
    QWidget Main;
    std::vector<std::string> Opened;
    std::unique_ptr<TCardWindows> Windows; // before the main window, which they dock to
};

TEST_F(CardWindow, CardWindowHasItsPartsAndOnlyACloseButton) {
    TInfoForm* window = ShowCard("grove_sentinel", false, false);
    EXPECT_EQ(window->windowTitle(), "Grove Sentinel");
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    auto* toolbar = window->findChild<QToolBar*>("TBXToolbar1");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->height(), 26);
    EXPECT_FALSE(toolbar->isMovable() || toolbar->isFloatable());
    auto* cardImage = window->findChild<QLabel*>("CardImage");
    ASSERT_NE(cardImage, nullptr);
    EXPECT_FALSE(cardImage->isVisible());
    EXPECT_TRUE(window->RichView()->isReadOnly());
    EXPECT_EQ(window->RichView()->width(), window->width());
    EXPECT_EQ(window->RichView()->geometry().bottom(), window->height() - 1);
}

TEST_F(CardWindow, FirstShowCardDocksTwiceTheMainWidthWhileMainStaysActive) {
    TInfoForm* window = ShowCard("grove_sentinel", false, false);
    EXPECT_EQ(Windows->ReusableCardWindow(), window);
    EXPECT_EQ(window->pos(), Dock());
    EXPECT_EQ(window->frameGeometry().left(), Main.frameGeometry().right() + 1);
    EXPECT_EQ(window->size(), QSize(2 * 258, 434));
    EXPECT_EQ(Windows->CardWindowWidth(), 2 * 258);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &Main);
}

// After a hidden start the first lookup shows the main window and docks at once, before the
// window manager has framed the main window and made its client area smaller.
TEST_F(CardWindow, CardsDockedBeforeTheMainWindowWasFramedTakeTheFramedSize) {
    TInfoForm* window = ShowCard("grove_sentinel", false, false);
    ASSERT_EQ(window->size(), QSize(2 * 258, 434));
    Main.resize(256, 409); // what the main window does, its card following it
    window->PlaceBesideMainWindow();
    Windows->MainWindowFramed(QSize(258, 434));
    window = Windows->ReusableCardWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(2 * 256, 409));
    EXPECT_EQ(Windows->CardWindowWidth(), 2 * 256);
    EXPECT_EQ(window->pos(), Dock());
    EXPECT_EQ(window->windowTitle(), "Grove Sentinel");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Registered("grove_sentinel"), window);
    EXPECT_EQ(Windows->CardWindows().Count(), 1);
    EXPECT_EQ(ShowCard("quiet_pond", true, false)->size(), QSize(2 * 256, 409));

    // Once the width followed the user's hand, nothing is taken back.
    window->resize(600, 409);
    Windows->MainWindowFramed(QSize(256, 409));
    EXPECT_EQ(window->size(), QSize(600, 409));
    EXPECT_EQ(Windows->CardWindowWidth(), 600);
}

TEST_F(CardWindow, ShowCardRefillsTheReusableWindowInPlace) {
    TInfoForm* window = ShowCard("grove_sentinel", false, false);
    window->resize(600, 300);
    EXPECT_EQ(ShowCard("quiet_pond", false, false), window);
    EXPECT_EQ(window->Key(), "quiet_pond");
    EXPECT_EQ(window->windowTitle(), "Quiet Pond");
    EXPECT_EQ(window->pos(), Dock());
    EXPECT_EQ(window->size(), QSize(600, 300));
    EXPECT_EQ(Registered("grove_sentinel"), nullptr);
    EXPECT_EQ(Registered("QUIET_POND"), window);
    EXPECT_EQ(Windows->CardWindows().Count(), 1);
}

TEST_F(CardWindow, ShowingAnOpenCardBringsItsWindowBack) {
    TInfoForm* reusable = ShowCard("grove_sentinel", false, false);
    TInfoForm* ordinary = ShowCard("quiet_pond", true, true);
    EXPECT_NE(ordinary, reusable);
    EXPECT_EQ(ShowCard("quiet_pond", false, false), ordinary);
    EXPECT_EQ(ShowCard("grove_sentinel", true, true), reusable);
    EXPECT_EQ(Windows->ReusableCardWindow(), reusable);
    EXPECT_EQ(QApplication::activeWindow(), reusable);
    EXPECT_EQ(Windows->CardWindows().Count(), 2);
}

TEST_F(CardWindow, DockedWidthSetsTheWidthOfLaterWindows) {
    TInfoForm* window = ShowCard("grove_sentinel", false, false);
    window->resize(700, 434);
    EXPECT_EQ(Windows->CardWindowWidth(), 700);
    EXPECT_EQ(ShowCard("quiet_pond", true, true)->width(), 700);
    window->resize(200, 500);
    EXPECT_EQ(Windows->ReusableCardWindow(), window);
    EXPECT_EQ(Windows->CardWindowWidth(), 258);
    EXPECT_EQ(ShowCard("brace_mishap", true, true)->width(), 258);
}

TEST_F(CardWindow, MovingOrLeftEdgeResizingEndsTheReusableRole) {
    struct TCase {
        const char* Name;
        std::function<void(TInfoForm*)> Change;
        bool StaysReusable;
    };
    const TCase cases[] = {
        {"one pixel right", [](TInfoForm* w) { w->move(w->pos() + QPoint(1, 0)); }, false},
        {"one pixel up", [](TInfoForm* w) { w->move(w->pos() - QPoint(0, 1)); }, false},
        {"right edge", [](TInfoForm* w) { w->resize(w->width() + 40, w->height()); }, true},
        {"bottom edge", [](TInfoForm* w) { w->resize(w->width(), w->height() + 40); }, true},
        {"left edge",
         [](TInfoForm* w) {
             const QRect g = w->geometry();
             w->setGeometry(g.adjusted(-40, 0, 0, 0));
         },
         false},
    };
    for (const TCase& c : cases) {
        StartAfresh();
        TInfoForm* window = ShowCard("grove_sentinel", false, false);
        Windows->SetPlacementSettleMs(0); // from now on the user, not the window manager
        c.Change(window);
        EXPECT_EQ(Windows->ReusableCardWindow() == window, c.StaysReusable) << c.Name;
        if (c.StaysReusable)
            continue;
        TInfoForm* second = ShowCard("quiet_pond", false, false);
        EXPECT_NE(second, window) << c.Name;
        EXPECT_EQ(second->pos(), Dock()) << c.Name;
        EXPECT_EQ(window->Key(), "grove_sentinel") << c.Name;
        EXPECT_EQ(window->windowTitle(), "Grove Sentinel") << c.Name;
        // Back at the dock position it stays an ordinary window.
        window->move(Dock());
        EXPECT_EQ(Windows->ReusableCardWindow(), second) << c.Name;
    }
}

TEST_F(CardWindow, ReusableWindowFollowsTheMainWindow) {
    TInfoForm* window = ShowCard("grove_sentinel", false, false);
    window->resize(600, 300);
    Main.move(300, 120);
    window->PlaceBesideMainWindow();
    EXPECT_EQ(window->pos(), Dock());
    Main.resize(320, 434);
    window->PlaceBesideMainWindow();
    EXPECT_EQ(window->pos(), Dock());
    EXPECT_EQ(window->size(), QSize(600, 300));
    EXPECT_EQ(Windows->ReusableCardWindow(), window);
    EXPECT_EQ(Windows->CardWindowWidth(), 600);
}

// A window manager that keeps windows on the screen moves the docked window left of where
// the program put it, or rounds it by a pixel at a fractional pixel ratio.
TEST_F(CardWindow, ReusableWindowKeepsItsRoleWhereTheWindowManagerPutIt) {
    for (const QPoint shift : {QPoint(-140, 0), QPoint(-1, 1)}) {
        StartAfresh();
        TInfoForm* window = ShowCard("grove_sentinel", false, false);
        window->move(Dock() + shift); // the window manager's answer to the placement
        ASSERT_EQ(Windows->ReusableCardWindow(), window);
        Windows->SetPlacementSettleMs(0); // the window manager is done
        EXPECT_EQ(ShowCard("quiet_pond", false, false), window) << "refilled, not a new one";
        EXPECT_EQ(Windows->CardWindows().Count(), 1);
        window->resize(600, 300);
        EXPECT_EQ(Windows->ReusableCardWindow(), window) << "its right edge resized";
        EXPECT_EQ(Windows->CardWindowWidth(), 600);
        window->move(window->pos() + QPoint(0, 5)); // the user
        EXPECT_EQ(Windows->ReusableCardWindow(), nullptr);
    }
}

// Where the window manager moves cascaded windows (here all onto one column at the screen's
// edge), each new one still takes the next place of the cascade.
TEST_F(CardWindow, CascadeCountsThePlacesItGaveWhereTheWindowManagerMovedThem) {
    std::vector<QPoint> placed;
    for (const char* id : {"grove_sentinel", "quiet_pond", "blank_slate"}) {
        TInfoForm* window = ShowCard(id, true, true);
        placed.push_back(window->pos() - Dock());
        window->move(Dock().x(), window->y());
    }
    EXPECT_EQ(placed, (std::vector<QPoint>{{30, 20}, {60, 40}, {90, 60}}));
    Windows->SetPlacementSettleMs(0); // the window manager is done
    // Moved on by the user, a window frees its place in the cascade.
    Registered("grove_sentinel")->move(Dock() + QPoint(0, 300));
    EXPECT_EQ(Windows->FindCascadePosition(), Dock() + QPoint(30, 20));
}

TEST_F(CardWindow, NewWindowsCascadeAndReuseFreedPlaces) {
    const QPoint first = ShowCard("grove_sentinel", true, true)->pos();
    TInfoForm* second = ShowCard("quiet_pond", true, true);
    EXPECT_EQ(first, Dock() + QPoint(30, 20));
    EXPECT_EQ(second->pos(), Dock() + QPoint(60, 40));
    EXPECT_EQ(second->size(), QSize(516, 434));
    EXPECT_EQ(Windows->ReusableCardWindow(), nullptr);
    delete Registered("grove_sentinel");
    EXPECT_EQ(ShowCard("blank_slate", true, true)->pos(), Dock() + QPoint(30, 20));
}

TEST_F(CardWindow, CascadeCandidatesAreTakenWithinTwoPixels) {
    const std::pair<QPoint, QPoint> cases[] = {
        {{32, 18}, {60, 40}}, {{28, 22}, {60, 40}}, {{33, 20}, {30, 20}}, {{30, 17}, {30, 20}}};
    for (const auto& [occupied, expected] : cases) {
        StartAfresh();
        Windows->NewCardWindow("blocker")->move(Dock() + occupied);
        EXPECT_EQ(Windows->FindCascadePosition(), Dock() + expected)
            << occupied.x() << "," << occupied.y();
    }
}

TEST_F(CardWindow, CascadeWalksItsColumnsInOrder) {
    // Each new window takes the next free candidate, so the windows spell out the order.
    std::vector<QPoint> order;
    for (int i = 0; i < 186; ++i)
        order.push_back(Windows->NewCardWindow("card" + std::to_string(i))->pos() - Dock());
    const std::pair<int, QPoint> expected[] = {
        {1, {30, 20}},    {2, {60, 40}},     {10, {300, 200}}, {11, {20, 0}},
        {21, {320, 200}}, {22, {40, 0}},     {32, {340, 200}}, {175, {600, 200}},
        {176, {0, 20}},   {185, {270, 200}}, {186, {20, 20}}};
    for (const auto& [tryNumber, offset] : expected)
        EXPECT_EQ(order[tryNumber - 1], offset) << "try " << tryNumber;
}

TEST_F(CardWindow, CascadeGivesUpAtTheDockWhenEveryCandidateIsTaken) {
    // Every candidate: columns 20 apart from each row's left, rows 20 apart, down to 200.
    std::vector<QPoint> candidates;
    for (int row = 0; row <= 200; row += 20)
        for (int column = 0; column <= 300; column += 20)
            for (int step = (row == 0 && column == 0) ? 1 : 0; row + 20 * step <= 200; ++step)
                candidates.push_back(QPoint(column + 30 * step, row + 20 * step));
    ASSERT_EQ(candidates.size(), 1055u);
    // Some candidates repeat earlier ones; the last point met for the first time is the last
    // free one the search can find.
    std::vector<QPoint> distinct;
    for (const QPoint& candidate : candidates)
        if (std::find(distinct.begin(), distinct.end(), candidate) == distinct.end())
            distinct.push_back(candidate);
    const QPoint last = distinct.back();
    distinct.pop_back();
    int id = 0;
    for (const QPoint& candidate : distinct)
        (new TInfoForm(*Windows, "taken" + std::to_string(id++)))->move(Dock() + candidate);
    EXPECT_EQ(Windows->FindCascadePosition(), Dock() + last);
    (new TInfoForm(*Windows, "last"))->move(Dock() + last);
    EXPECT_EQ(Windows->FindCascadePosition(), Dock());
}

TEST_F(CardWindow, ClosedWindowsLeaveTheRegistry) {
    QPointer<TInfoForm> reusable = ShowCard("grove_sentinel", false, false);
    ShowCard("quiet_pond", true, true);
    reusable->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(reusable.isNull());
    EXPECT_EQ(Windows->ReusableCardWindow(), nullptr);
    EXPECT_EQ(Registered("grove_sentinel"), nullptr);
    TInfoForm* docked = ShowCard("blank_slate", false, false);
    EXPECT_EQ(Windows->ReusableCardWindow(), docked);
    EXPECT_EQ(docked->pos(), Dock());

    QPointer<TInfoForm> ordinary = Registered("quiet_pond");
    Windows->CloseAllCardWindows();
    EXPECT_EQ(Windows->CardWindows().Count(), 0);
    EXPECT_TRUE(ordinary.isNull());
    EXPECT_EQ(Windows->ReusableCardWindow(), nullptr);
}

// Where windows cannot be placed, the main window holds the reusable card view right of its
// list: a stand-in main window with a list and a dock area, as the real one lays them out.
class DockedCardView : public CardWindow {
protected:
    DockedCardView() {
        // Nested like the real window's central widget, whose minimum the window's own layout
        // takes over.
        auto* outer = new QVBoxLayout(&Main);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* central = new QWidget(&Main);
        outer->addWidget(central);
        auto* layout = new QHBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        List = new QLineEdit(central);
        Area = new QWidget(central);
        layout->addWidget(List);
        layout->addWidget(Area);
        Windows->SetCardDock(Area);
        Main.resize(258, 434);
        List->setFocus();
        QApplication::processEvents();
    }
    QLineEdit* List = nullptr;
    QWidget* Area = nullptr;
};

TEST_F(DockedCardView, ShowCardShowsTheCardInsideTheMainWindowWhichWidensByItsWidth) {
    EXPECT_TRUE(Area->isHidden());
    TInfoForm* docked = ShowCard("grove_sentinel", false, false);
    EXPECT_TRUE(docked->Docked());
    EXPECT_FALSE(docked->isWindow());
    EXPECT_EQ(docked->parentWidget(), Area);
    EXPECT_EQ(Windows->ReusableCardWindow(), docked);
    EXPECT_EQ(Main.width(), 258 + 2 * 258);
    EXPECT_EQ(List->width(), 258) << "the list keeps its width";
    EXPECT_EQ(Area->geometry().left(), 258);
    EXPECT_EQ(QApplication::focusWidget(), List) << "the focus stays in the main window";
    auto* caption = docked->findChild<QLabel*>("Caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), "Grove Sentinel");

    // The next card refills the same view; the main window does not grow again.
    EXPECT_EQ(ShowCard("quiet_pond", false, false), docked);
    EXPECT_EQ(caption->text(), "Quiet Pond");
    EXPECT_EQ(Main.width(), 3 * 258);

    // "Show New Card" and links still open windows of their own.
    TInfoForm* separate = ShowCard("blank_slate", true, false);
    EXPECT_TRUE(separate->isWindow());
    EXPECT_FALSE(separate->Docked());
}

TEST_F(DockedCardView, ClosingTheCardViewNarrowsTheMainWindowAgain) {
    const struct {
        const char* Name;
        std::function<void(TInfoForm*)> Close;
    } cases[] = {
        {"its close button",
         [](TInfoForm* docked) {
             auto* strip = docked->findChild<QToolBar*>("TBXToolbar1");
             for (QAction* action : strip->actions())
                 if (action->text() == "Close")
                     action->trigger();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
        {"Close All", [this](TInfoForm*) { Windows->CloseAllCardWindows(); }},
    };
    for (const auto& c : cases) {
        QPointer<TInfoForm> docked = ShowCard("grove_sentinel", false, false);
        ASSERT_EQ(Main.width(), 3 * 258) << c.Name;
        c.Close(docked);
        EXPECT_TRUE(docked.isNull()) << c.Name;
        EXPECT_TRUE(Area->isHidden()) << c.Name;
        EXPECT_EQ(Windows->ReusableCardWindow(), nullptr) << c.Name;
        EXPECT_EQ(Main.width(), 258) << c.Name;
    }
}

// A view scrolls to its cursor when first shown, and the cursor followed the inserted page.
TEST_F(CardWindow, PagesTallerThanTheirWindowOpenAtTheirTop) {
    Main.resize(258, 120);
    QApplication::processEvents();
    for (const bool newWindow : {false, true}) {
        // The second card is refilled into the reusable window, or opens a second window.
        for (const char* id : {"quiet_pond", "grove_sentinel"}) {
            TInfoForm* window = ShowCard(id, newWindow, false);
            const QScrollBar* bar = window->RichView()->verticalScrollBar();
            EXPECT_GT(bar->maximum(), 0) << id << ": the page fits, the test shows nothing";
            EXPECT_EQ(bar->value(), 0) << id << (newWindow ? " in a new window" : " docked");
        }
    }
}

TEST_F(DockedCardView, PagesTallerThanTheViewOpenAtTheirTop) {
    Main.resize(258, 120);
    QApplication::processEvents();
    for (const char* id : {"quiet_pond", "grove_sentinel"}) {
        TInfoForm* docked = ShowCard(id, false, false);
        const QScrollBar* bar = docked->RichView()->verticalScrollBar();
        EXPECT_GT(bar->maximum(), 0) << id;
        EXPECT_EQ(bar->value(), 0) << id;
    }
}

TEST_F(CardWindow, RekeyOntoAnOpenCardChangesNothing) {
    TInfoForm* first = Windows->NewCardWindow("first");
    TInfoForm* second = Windows->NewCardWindow("second");
    EXPECT_THROW(first->Rekey("SECOND"), Exception);
    EXPECT_EQ(first->Key(), "first");
    EXPECT_EQ(Registered("first"), first);
    EXPECT_EQ(Registered("second"), second);
    delete first;
    EXPECT_EQ(Registered("second"), second);
}

TEST_F(CardWindow, LinkClickOpensTheCardOrReusesItsWindow) {
    TInfoForm* window = ShowCard("grove_sentinel", false, false);
    ClickText(window, "Quiet Pond");
    ASSERT_EQ(Opened, std::vector<std::string>{"quiet_pond"});
    TInfoForm* opened = Registered("quiet_pond");
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, window);
    EXPECT_EQ(opened->windowTitle(), "Quiet Pond");
    EXPECT_EQ(QApplication::activeWindow(), opened);

    ClickText(window, "Quiet Pond");
    EXPECT_EQ(Registered("quiet_pond"), opened);
    EXPECT_EQ(Opened, (std::vector<std::string>{"quiet_pond", "quiet_pond"}));
    EXPECT_EQ(Windows->CardWindows().Count(), 2);
}

// A link into the general rules, which the database does not hold, would lead nowhere: it
// reads as plain text and clicks as plain text.
TEST_F(CardWindow, LinkWithoutACardInTheDatabaseIsPlainText) {
    TInfoForm* window = ShowCard("grove_sentinel", false, false);
    QTextDocument* page = window->RichView()->document();
    const auto formatOf = [page](const QString& text) {
        const QTextCursor found = page->find(text);
        QTextCursor inside(page);
        inside.setPosition(found.selectionStart() + 1);
        return inside.charFormat();
    };
    const QTextCharFormat dead = formatOf("rules");
    EXPECT_FALSE(dead.isAnchor());
    EXPECT_FALSE(dead.fontUnderline());
    EXPECT_EQ(dead.foreground().color(), QColor(Qt::black));
    EXPECT_TRUE(formatOf("Quiet Pond").isAnchor()) << "a card's link stays";
    ClickText(window, "rules");
    EXPECT_TRUE(Opened.empty());
    EXPECT_EQ(Windows->CardWindows().Count(), 1);
}

TEST_F(CardWindow, EscapeAndCtrlWCloseTheWindowWithTheFocus) {
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence("Ctrl+W")}) {
        QPointer<TInfoForm> other = ShowCard("quiet_pond", true, true);
        QPointer<TInfoForm> window = ShowCard("grove_sentinel", true, true);
        window->RichView()->setFocus();
        QTest::keySequence(window->RichView(), key);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << key.toString().toStdString();
        EXPECT_FALSE(other.isNull()) << key.toString().toStdString();
        Windows->CloseAllCardWindows();
    }
}

// Every zoom key and Ctrl+wheel zooms every open page, and later pages open zoomed.
TEST_F(CardWindow, ZoomKeysAndCtrlWheelZoomEveryPage) {
    TInfoForm* first = ShowCard("grove_sentinel", true, true);
    TInfoForm* second = ShowCard("quiet_pond", true, true);
    // The size of the text "Add" on a page: its words and symbols are zoomed alike.
    const auto textSize = [](TInfoForm* window) {
        return window->RichView()->document()->find("Add").charFormat().fontPointSize();
    };
    const qreal firstSize = textSize(first);
    const qreal secondSize = textSize(second);
    ASSERT_GT(firstSize, 0);
    const auto wheel = [](TInfoForm* window, int delta, Qt::KeyboardModifiers modifiers) {
        QWidget* viewport = window->RichView()->viewport();
        const QPointF at(10, 10);
        QWheelEvent event(at, viewport->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    const struct {
        const char* Name;
        std::function<void()> Act;
        int Zoom;
    } steps[] = {
        {"Ctrl++", [&] { QTest::keyClick(second->RichView(), Qt::Key_Plus, Qt::ControlModifier); },
         1},
        {"Ctrl+=", [&] { QTest::keyClick(second->RichView(), Qt::Key_Equal, Qt::ControlModifier); },
         2},
        {"Ctrl+wheel up", [&] { wheel(second, 120, Qt::ControlModifier); }, 3},
        {"wheel alone", [&] { wheel(second, 120, Qt::NoModifier); }, 3},
        {"Ctrl+-", [&] { QTest::keyClick(second->RichView(), Qt::Key_Minus, Qt::ControlModifier); },
         2},
        {"Ctrl+wheel down", [&] { wheel(second, -120, Qt::ControlModifier); }, 1},
    };
    for (const auto& step : steps) {
        step.Act();
        EXPECT_EQ(Windows->PageZoom(), step.Zoom) << step.Name;
    }
    EXPECT_DOUBLE_EQ(textSize(first), firstSize * 1.1) << "the other window zooms too";
    EXPECT_DOUBLE_EQ(textSize(second), secondSize * 1.1);
    // A page opened now is zoomed as well.
    delete first;
    first = ShowCard("grove_sentinel", true, true);
    EXPECT_DOUBLE_EQ(textSize(first), firstSize * 1.1);
    // Its symbols too, each once, though "{G}" is shown twice by one picture.
    const QTextDocument* page = first->RichView()->document();
    int symbols = 0;
    for (QTextBlock block = page->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const TGraphic* picture = PagePicture(*page, it.fragment().charFormat())) {
                EXPECT_EQ(QSize(picture->GetWidth(), picture->GetHeight()), QSize(18, 18));
                ++symbols;
            }
    EXPECT_EQ(symbols, 4);
    QTest::keyClick(first->RichView(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(Windows->PageZoom(), 0);
    EXPECT_DOUBLE_EQ(textSize(first), firstSize);
    EXPECT_DOUBLE_EQ(textSize(second), secondSize);
}

// The page of a card as the window shows it.
class CardPage : public CardWindow {};

TEST_F(CardPage, WindowAsksTheCardPicturesForItsSymbols) {
    // The fixtures have no "Images" folder: every picture is there, sized, and empty.
    TInfoForm* window = ShowCard("grove_sentinel", false, false);
    std::vector<const TBitmapProxy*> pictures;
    const QTextDocument* page = window->RichView()->document();
    for (QTextBlock block = page->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const TGraphic* picture = PagePicture(*page, it.fragment().charFormat()))
                pictures.push_back(dynamic_cast<const TBitmapProxy*>(picture));
    ASSERT_EQ(pictures.size(), 4u);
    for (const TBitmapProxy* picture : pictures) {
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(QSize(picture->GetWidth(), picture->GetHeight()), QSize(16, 16));
        EXPECT_TRUE(picture->GetEmpty());
    }
    window->grab(); // painting empty pictures raises nothing
}

TEST_F(CardPage, WindowShowsTheCardAndEmptiesForNoCard) {
    TInfoForm* window = ShowCard("grove_sentinel", false, false);
    const QTextDocument* page = window->RichView()->document();
    EXPECT_EQ(window->Item(), &Card("grove_sentinel"));
    EXPECT_TRUE(page->toPlainText().startsWith("Grove Sentinel"));
    EXPECT_TRUE(page->find("Its ability")
                    .block()
                    .previous()
                    .blockFormat()
                    .hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));

    ShowCard("blank_slate", false, false);
    EXPECT_EQ(window->windowTitle(), "Blank Slate");
    EXPECT_TRUE(page->isEmpty());

    window->SetItem(nullptr);
    EXPECT_EQ(window->Item(), nullptr);
    EXPECT_EQ(window->windowTitle(), "");
    EXPECT_TRUE(window->RichView()->document()->isEmpty());
}

} // namespace

namespace {

TEST_F(CardPage, SampleCardShowsItsRulingsPicturesAndLinks) {
    UseDatabase(BuiltDataDir);
    for (int i = 0; i < Database()->Count(); ++i)
        EXPECT_NO_THROW(PagePlainText(Database()->Items(i))) << Database()->Items(i)->Id();

    TInfoForm* window = ShowCard("ashen_lamplighter", false, false);
    const std::string text = PagePlainText(&Card("ashen_lamplighter"));
    EXPECT_TRUE(text.starts_with("Ashen Lamplighter\n{1}{R}\n")) << text;
    EXPECT_NE(text.find("\n----------------------------------------\nThe damage is dealt"),
              std::string::npos)
        << text;
    int drawn = 0;
    const QTextDocument* page = window->RichView()->document();
    for (QTextBlock block = page->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const TGraphic* picture = PagePicture(*page, it.fragment().charFormat()))
                drawn += picture->GetEmpty() ? 0 : 1;
    EXPECT_GE(drawn, 3); // {1}, {R} and {T} come from the packed "Images"
    window->grab();

    ClickText(window, "Grimward Tinker");
    EXPECT_NE(Registered("grimward_tinker"), nullptr);
    ClickText(window, "summoning sickness rules"); // a rule the sample has no page for
    EXPECT_EQ(Opened, (std::vector<std::string>{"grimward_tinker"}));
    EXPECT_EQ(Windows->CardWindows().Count(), 2);
}

// What a screen reader is given (through Qt's accessibility bridge): the window, the page as
// a document whose text is the page's text as "-print" writes it, offsets that land on the
// right document positions, and the links as children that Tab reaches and Enter follows.
TEST_F(CardWindow, ScreenReadersGetThePageAsTextWithItsSymbolsAndLinks) {
    TInfoForm* window = ShowCard("grove_sentinel", false, true);
    QTextBrowser* view = window->RichView();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->role(), QAccessible::Window);
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->role(), QAccessible::Document);
    EXPECT_EQ(page->text(QAccessible::Name), "Grove Sentinel");
    EXPECT_TRUE(page->state().readOnly);
    QAccessibleTextInterface* text = page->textInterface();
    ASSERT_NE(text, nullptr);
    QString all = text->text(0, text->characterCount());
    EXPECT_FALSE(all.contains(QChar::ObjectReplacementCharacter)) << all.toStdString();
    while (all.endsWith('\n'))
        all.chop(1);
    EXPECT_EQ(QStringToAnsi(all) + "\n", PagePlainText(&Card("grove_sentinel")));

    // An offset anywhere in a symbol's text is the picture's position; after it, the text runs on.
    const int symbol = int(all.indexOf("{G}."));
    const QTextDocument* document = view->document();
    for (const auto& [offset, expected, character] :
         {std::tuple{symbol, symbol, QChar(QChar::ObjectReplacementCharacter)},
          std::tuple{symbol + 2, symbol, QChar(QChar::ObjectReplacementCharacter)},
          std::tuple{symbol + 3, symbol + 3, QChar('.')}}) {
        text->setCursorPosition(offset);
        EXPECT_EQ(text->cursorPosition(), expected) << offset;
        EXPECT_EQ(document->characterAt(view->textCursor().position()), character) << offset;
    }

    // The link to "general_rules", which has no card, is plain text: one link is left.
    ASSERT_EQ(page->childCount(), 1);
    QAccessibleInterface* link = page->child(0);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), "Quiet Pond");
    EXPECT_EQ(page->indexOfChild(link), 0);
    EXPECT_TRUE(page->rect().contains(link->rect().center()));
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Opened, std::vector<std::string>{"quiet_pond"});

    window->activateWindow();
    view->setFocus();
    QApplication::processEvents();
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(page->focusChild(), page->child(0));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(Opened, (std::vector<std::string>{"quiet_pond", "quiet_pond"}));

    // The reusable window refilled: the same page tells its new text and has no links left.
    ASSERT_EQ(ShowCard("blank_slate", false, false), window);
    EXPECT_EQ(page->text(QAccessible::Name), "Blank Slate");
    EXPECT_EQ(text->text(0, text->characterCount()).trimmed(), "");
    EXPECT_EQ(page->childCount(), 0);
}

// Inside the main window, whose Enter shows the current card, Enter on a link follows it.
TEST_F(DockedCardView, EnterOnALinkReachedByTabFollowsIt) {
    int shown = 0;
    QAction showCard(&Main);
    showCard.setShortcut(Qt::Key_Return);
    QObject::connect(&showCard, &QAction::triggered, [&shown] { ++shown; });
    Main.addAction(&showCard);
    TInfoForm* docked = ShowCard("grove_sentinel", false, false);
    Main.activateWindow();
    docked->RichView()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(docked->RichView(), Qt::Key_Tab);
    QTest::keyClick(docked->RichView(), Qt::Key_Return);
    EXPECT_EQ(Opened, std::vector<std::string>{"quiet_pond"});
    EXPECT_EQ(shown, 0);
    // Elsewhere Enter is the window's again.
    Main.activateWindow();
    List->setFocus();
    QApplication::processEvents();
    QTest::keyClick(List, Qt::Key_Return);
    EXPECT_EQ(shown, 1);
}

} // namespace
