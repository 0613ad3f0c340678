// The find panel in the main window, offscreen, on the sample cards.
#include "app/FindPanel.h"
#include "app/Main.h"
#include "data/Data.h"
#include "support/ConfigHome.h"
#include "support/DataDir.h"
#include "support/TestPaths.h"
#include "view/CardWindows.h"
#include "view/WInfo.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Members are built in declaration order, so the settings folder and the data folder exist before
// SetUp creates the form, which reads the built data. The form must be the active window before
// any key is sent. TearDown destroys the form while those folders still exist.
class FindPanel : public testing::Test {
protected:
    void SetUp() override {
        FForm = std::make_unique<TMainForm>();
        FForm->show();
        FForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    }
    void TearDown() override { FForm.reset(); }

    // Column 0 of the results view's model, row by row: the names in the order shown.
    QStringList Results() const {
        QStringList names;
        const QAbstractItemModel* model = FForm->FindPanel->Results->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }
    // Key clicks, one per character, so the panel reacts after each key as a user would see it.
    void Type(const QString& text) { QTest::keyClicks(FForm->FindPanel->QueryEdit, text); }
    QString Count() const { return FForm->FindPanel->CountLabel->text(); }

    TConfigHome FConfig;
    TDataDir FData{BuiltDataDir};
    std::unique_ptr<TMainForm> FForm;
};

} // namespace

// Ctrl+F pressed in the search box opens the dock and moves focus to the query. The count reads "N
// of M cards", where M is the whole database.
TEST_F(FindPanel, FiltersAsYouTypeWithoutTouchingTheListOrTheSearchBox) {
    TMainForm& form = *FForm;
    const QString searchText = form.SearchEdit->text();
    const QModelIndex listRow = form.DataGrid->currentIndex();
    EXPECT_FALSE(form.FindDock->isVisible());

    QTest::keyClick(form.SearchEdit, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(form.FindDock->isVisible());
    EXPECT_TRUE(form.FindPanel->QueryEdit->hasFocus());

    Type("t:creature c:r mv<=2");
    EXPECT_EQ(Results(),
              (QStringList{"Ashen Lamplighter", "Grimward Tinker", "Knock-Knock Gremlin"}));
    const int cards = Database()->Count();
    EXPECT_EQ(Count(), QString("3 of %1 cards").arg(cards));

    // Half-typed: neither an error nor an empty list.
    form.FindPanel->QueryEdit->clear();
    // An unclosed quote is taken as still being typed, so it filters rather than giving an error.
    Type("o:\"dra");
    // In the list's order: "Æther" sorts as "Aether".
    EXPECT_EQ(Results(), (QStringList{QString::fromUtf8("\xC3\x86ther Lantern"), "Mirewalker Pact",
                                      "Orsolya, Queen of Tides", "Tidecaller's Gift"}));
    EXPECT_EQ(Count(), QString("4 of %1 cards").arg(cards));

    // A real mistake is named, and the last results stay.
    Type("\" mv>>");
    // The error replaces the count label's text, and the four earlier results stay listed.
    EXPECT_EQ(Count(), "`mv>>`: '>>' is not a comparison");
    EXPECT_EQ(Results().size(), 4);

    // Finding must not change the main search box or the list's current row.
    EXPECT_EQ(form.SearchEdit->text(), searchText);
    EXPECT_EQ(form.DataGrid->currentIndex(), listRow);
}

// The first result is current after typing. Return shows the current result in the reusable card
// window, and focus stays in the query box. Ctrl+Return opens the first result in a new card
// window, which makes two card windows.
TEST_F(FindPanel, EnterShowsTheResultCtrlEnterInANewWindowAndEscCloses) {
    TMainForm& form = *FForm;
    form.RunAction(form.aFind);
    Type("lamp");
    QLineEdit* query = form.FindPanel->QueryEdit;
    ASSERT_EQ(Results(), (QStringList{"Ashen Lamplighter", "Lamp of the Watch"}));

    // The first result is current; Down in the query box moves to the next.
    QTest::keyClick(query, Qt::Key_Down);
    QTest::keyClick(query, Qt::Key_Return);
    ASSERT_NE(FForm->CardWindows().ReusableCardWindow(), nullptr);
    EXPECT_EQ(FForm->CardWindows().ReusableCardWindow()->Item(),
              Database()->FindItem("lamp_of_the_watch"));
    EXPECT_TRUE(query->hasFocus());

    QTest::keyClick(query, Qt::Key_Up);
    QTest::keyClick(query, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(FForm->CardWindows().CardWindows().Count(), 2);
    TInfoForm* ashen = nullptr;
    EXPECT_TRUE(FForm->CardWindows().CardWindows().TryGetObject("ashen_lamplighter", ashen));

    // Escape is tested with the main window active again and focus back in the query box. It must
    // hide the dock and give focus to the search box.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    query->setFocus();
    QTest::keyClick(query, Qt::Key_Escape);
    EXPECT_FALSE(form.FindDock->isVisible());
    EXPECT_TRUE(form.SearchEdit->hasFocus());
    // Closes the card windows the test opened, so none is left when the form is destroyed.
    FForm->CardWindows().CloseAllCardWindows();
}
