// The main window's recent cards and favourites, and "-recent" and "-favourites".
#include "app/HistoryCommands.h"
#include "app/CardListDialog.h"
#include "app/Main.h"
#include "data/Data.h"
#include "history/CardStore.h"
#include "support/ConfigHome.h"
#include "support/DataDir.h"
#include "support/TestPaths.h"
#include "support/WholeFile.h"
#include "view/CardNavigation.h"
#include "view/CardWindows.h"
#include "view/WInfo.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Each test starts from empty recent and favourites lists and a shown, active main window on the
// fixture data. The settings, XDG_STATE_HOME and XDG_DATA_HOME folders are members, so they are in
// place before the window is built and stay until after it is gone.
class HistoryCommands : public testing::Test {
protected:
    // The stores are reset and the data folder chosen before the window is built and shown,
    // because showing it loads the list. The window must be active before the key clicks that
    // follow.
    HistoryCommands() {
        ResetCardStoresForTesting();
        FDataDir.emplace(FixturesDir + "app/Data/");
        FForm = std::make_unique<TMainForm>();
        FForm->show();
        FForm->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    }
    // The window goes first and the stores are reset after it. Destroying the window is the
    // program's end, which writes the lists (see the Clear History test), so the reset must not
    // come before it.
    ~HistoryCommands() override {
        FForm.reset();
        ResetCardStoresForTesting();
    }

    // The list dialog a command opened.
    TCardListDialog* OpenList(QAction* command) {
        // Triggering the action opens the dialog as a child of the main window, which is where
        // findChild looks. The wait for activation lets key clicks in the filter box reach it.
        command->trigger();
        auto* dialog = FForm->findChild<TCardListDialog*>();
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        }
        return dialog;
    }
    // Each row is given as its first column's text, with " (greyed)" added for a disabled row.
    // With shownOnly, rows the filter has hidden are left out: after typing "bay", only "Bayou
    // Lantern" and "Bayou" remain.
    static QStringList Rows(const TCardListDialog& dialog, bool shownOnly = true) {
        QStringList rows;
        for (int i = 0; i < dialog.Cards->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = dialog.Cards->topLevelItem(i);
            if (!shownOnly || !row->isHidden())
                rows << row->text(0) + (row->isDisabled() ? " (greyed)" : "");
        }
        return rows;
    }
    // Sending the posted DeferredDelete events right away lets a dialog that is deleted on closing
    // actually go, so a later findChild or the teardown does not meet it.
    static void Close(TCardListDialog* dialog) {
        dialog->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TConfigHome FConfig;
    TEnvFolder FState{"XDG_STATE_HOME"};
    TEnvFolder FData{"XDG_DATA_HOME"};
    std::optional<TDataDir> FDataDir;
    std::unique_ptr<TMainForm> FForm;
};

} // namespace

// Cabal is looked up twice but listed once, at the place of its later lookup. That puts it above
// Badger, giving the order newest first: Vanished Card, Cabal, Badger, Bayou Lantern, Bayou.
TEST_F(HistoryCommands, CtrlHListsRecentCardsFiltersAsOneTypesAndOpensWithEnter) {
    for (const char* name : {"Bayou", "Cabal", "Bayou Lantern", "Badger", "Cabal"})
        FForm->LookUp(name);
    // A card a new import dropped is kept, greyed.
    RecentCards().Add("vanished", "Vanished Card", 1);
    // With every card window closed, the docked window checked after Return can only have come
    // from the choice made in the list.
    FForm->CardWindows().CloseAllCardWindows();

    QTest::keyClick(FForm->SearchEdit, Qt::Key_H, Qt::ControlModifier);
    auto* dialog = FForm->findChild<TCardListDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Rows(*dialog),
              (QStringList{"Vanished Card (greyed)", "Cabal", "Badger", "Bayou Lantern", "Bayou"}));
    QTest::keyClicks(dialog->FilterEdit, "bay");
    EXPECT_EQ(Rows(*dialog), (QStringList{"Bayou Lantern", "Bayou"}));
    // With the filter at "bay", Down moves to the second shown row, Bayou. Return opens it in the
    // docked window and moves it to the front of the recent cards.
    QTest::keyClick(dialog->FilterEdit, Qt::Key_Down);
    QTest::keyClick(dialog->FilterEdit, Qt::Key_Return);
    ASSERT_NE(FForm->CardWindows().ReusableCardWindow(), nullptr);
    EXPECT_EQ(FForm->CardWindows().ReusableCardWindow()->windowTitle(), "Bayou");
    EXPECT_EQ(RecentCards().Entries().front().Name, "Bayou");
    // Run the deferred deletes, so the dialog that closed on Return is really gone before the
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FForm->findChild<TCardListDialog*>(), nullptr);

    // A greyed card cannot be chosen.
    dialog = OpenList(FForm->HistoryCommands->aRecent);
    QTest::keyClicks(dialog->FilterEdit, "vanish");
    EXPECT_EQ(Rows(*dialog), QStringList{"Vanished Card (greyed)"});
    // Return on a greyed row opens nothing and leaves the dialog open.
    QTest::keyClick(dialog->FilterEdit, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    Close(dialog);
}

// Toggling badger a second time takes it out again. The list is by name, not by the order of
// toggling: Cabal comes before Zephyr Hound, which was added first.
TEST_F(HistoryCommands, FavouritesListByNameAndExportOneNameALine) {
    for (const char* id : {"zephyr_hound", "badger", "cabal"})
        Favourites().Toggle(id, Database()->FindItem(id)->DisplayName(), 1);
    Favourites().Toggle("badger", "Badger", 2);

    TCardListDialog* dialog = OpenList(FForm->HistoryCommands->aFavourites);
    ASSERT_NE(dialog->ExportButton, nullptr);
    EXPECT_EQ(Rows(*dialog), (QStringList{"Cabal", "Zephyr Hound"}));
    const QString exported = FData.Path() + "/export/favourites.txt";
    // The export folder is made here, so the test asks no more of ExportTo than that it writes the
    // file.
    QDir().mkpath(FData.Path() + "/export");
    dialog->ExportTo(exported);
    EXPECT_EQ(ReadFile(exported), "Cabal\nZephyr Hound\n");
    Close(dialog);
}

// In the list and the search box, Alt+Left and Alt+Right step the docked card window.
TEST_F(HistoryCommands, AltLeftAndAltRightInTheMainWindowStepTheDockedCard) {
    // Two lookups give the docked window a card to step back to. Alt+Left in the box goes back to
    // Badger and leaves the box's text alone. Alt+Right in the list goes forward to Cabal again.
    FForm->LookUp("Badger");
    FForm->LookUp("Cabal");
    TInfoForm* docked = FForm->CardWindows().ReusableCardWindow();
    ASSERT_NE(docked, nullptr);
    ASSERT_EQ(QApplication::activeWindow(), FForm.get());
    QTest::keyClick(FForm->SearchEdit, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(docked->windowTitle(), "Badger");
    EXPECT_EQ(FForm->SearchEdit->text(), "Cabal") << "the box is not edited";
    QTest::keyClick(FForm->DataGrid, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(docked->windowTitle(), "Cabal");
}

TEST_F(HistoryCommands, ClearHistoryIsInTheHelpMenuAndEmptiesTheFileToo) {
    FForm->LookUp("Badger");
    const QList<QAction*> help = FForm->aHelp->menu()->actions();
    ASSERT_TRUE(help.contains(FForm->HistoryCommands->aClearHistory));
    FForm->HistoryCommands->aClearHistory->trigger();
    // With the history cleared before the end, the written file holds only its header line.
    FForm.reset(); // the program ends: the lists are written
    EXPECT_EQ(ReadFile(RecentCardsPath()), "# Lorewick history\n");
}

// The stores are saved to disk, then the program itself runs as a child process. The display
// variables are removed, so it has to print without opening a window. TZ is UTC, so the printed
// times do not depend on the machine. Recent cards print newest first, each with its time.
// Favourites print by name. The second run shows that the switch is also taken with a slash and in
// capitals.
TEST_F(HistoryCommands, RecentAndFavouritesPrintWithoutAWindow) {
    RecentCards().Add("cabal", "Cabal", 1765617125);
    RecentCards().Add("kärvöld", "K\xe4rv\xf6ld", 1765617185);
    Favourites().Toggle("zephyr_hound", "Zephyr Hound", 1);
    Favourites().Toggle("abandon", "Abandon", 2);
    SaveCardStores();

    const auto run = [](const QString& mode) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("TZ", "UTC");
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(BinDir + "lorewick"), {mode});
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0);
        return process.readAllStandardOutput();
    };
    EXPECT_EQ(run("-recent"), "2025-12-13 09:13  K\xc3\xa4rv\xc3\xb6ld\n"
                              "2025-12-13 09:12  Cabal\n");
    EXPECT_EQ(run("/FAVOURITES"), "Abandon\nZephyr Hound\n");
}
