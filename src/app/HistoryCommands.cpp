/*
 * Sets up the main window's commands for recent cards and favourites, plus the Alt+Left and
 * Alt+Right keys that step the reusable card window. Each list command opens a dialog and shows
 * the chosen card through the window's ShowCard. The card stores are saved both when the
 * application is about to quit and when this object is destroyed.
 */
#include "app/HistoryCommands.h"
#include "app/CardListDialog.h"
#include "app/Main.h"
#include "data/Data.h"
#include "history/CardStore.h"
#include "view/CardNavigation.h"
#include "view/CardWindows.h"
#include "view/WInfo.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

THistoryCommands::THistoryCommands(TMainForm& form) : QObject(&form), FForm(form) {
    aRecent = new QAction("Recent Cards...", &form);
    aRecent->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    aFavourites = new QAction("Favourites...", &form);
    aFavourites->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    aClearHistory = new QAction("Clear History", &form);
    // Only these two go on the window itself, so their shortcuts work anywhere in it; Clear
    // History is reached only through the Help menu.
    form.addActions({aRecent, aFavourites});
    connect(aRecent, &QAction::triggered, this, &THistoryCommands::ShowRecent);
    connect(aFavourites, &QAction::triggered, this, &THistoryCommands::ShowFavourites);
    connect(aClearHistory, &QAction::triggered, this,
            [&form] { ClearCardHistory(form.CardWindows()); });

    QMenu* help = form.aHelp->menu();
    // QList::value returns null when the menu has fewer than two entries, and insertAction then
    // appends; otherwise the command becomes the menu's second entry.
    help->insertAction(help->actions().value(1), aClearHistory);

    // Only in the list and the search box: on Wayland the card view inside the window has
    // these keys itself.
    QWidget* listPanel = form.DataGrid->parentWidget();
    // -1 is Alt+Left, one step back; 1 is Alt+Right, one step forward.
    for (int steps : {-1, 1}) {
        auto* action = new QAction(listPanel);
        action->setShortcut(QKeySequence(Qt::ALT | (steps < 0 ? Qt::Key_Left : Qt::Key_Right)));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [this, steps] {
            // Without a reusable card window the key does nothing.
            if (TInfoForm* window = FForm.CardWindows().ReusableCardWindow())
                window->Navigation()->Go(steps);
        });
        listPanel->addAction(action);
    }
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { SaveCardStores(); });
}

THistoryCommands::~THistoryCommands() {
    SaveCardStores();
}

void THistoryCommands::ShowRecent() {
    ShowList(false);
}

void THistoryCommands::ShowFavourites() {
    ShowList(true);
}

// The chosen card is shown as "Show Card" shows it.
void THistoryCommands::ShowList(bool favourites) {
    // Lets the dialog tell which stored ids the loaded database still holds; with no database
    // open, none count as known.
    const auto known = [](const std::string& id) {
        return Database() && Database()->FindItem(id) != nullptr;
    };
    auto* dialog = new TCardListDialog(
        favourites ? TCardListDialog::TKind::Favourites : TCardListDialog::TKind::Recent,
        favourites ? ByName(Favourites().Entries()) : RecentCards().Entries(), known, &FForm);
    // With open() the dialog returns at once, and it is deleted when it closes; accepted is
    // emitted before that, so the lambda can still read ChosenId.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The database may have closed or lost the id while the dialog was open, and then nothing
        // is shown.
        if (const TDataItem* item = Database() ? Database()->FindItem(dialog->ChosenId()) : nullptr)
            FForm.ShowCard(item, false, false);
    });
    dialog->open();
}
