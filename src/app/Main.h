#pragma once
#include "app/ListControls.h"
#include "data/Data.h"

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <future>
#include <memory>
#include <string>

class QAction;
class QDockWidget;
class QMenu;
class QToolBar;
class TCardListModel;
class TCardWindows;
class TFrameExtents;
class TDataItem;
class TExternalLookup;
class THistoryCommands;
class TNameIndex;
class TFindPanel;

// Whether "Import Database" is offered: only on the development machine's build.
bool ImportCommandVisible(const QString& executablePath);

// The main window: the card list with its type-ahead search box, the menus and toolbars
// with the commands of one action list, and the notification-area icon.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(bool debugSwitch = false, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Loads the database and fills the list; a failed load leaves whatever it loaded.
    void FillList();
    // Moves the current row for a typed text; true when a card name begins with it.
    bool Search(const QString& text);
    // Puts `text` into the search box, searches, and shows the card it finds.
    void LookUp(const QString& text);
    void ShowCard(const TDataItem* item, bool newWindow, bool activate);
    // Shows the card `id` in a new, active card window; an unknown identifier does nothing.
    void OpenCard(const std::string& id);

    // Brings the action states up to date and runs `action` when it is enabled.
    void RunAction(QAction* action);
    // Sets the enabled and visible states of the actions.
    void ActionListUpdate();

    // Puts settings into force: the two global hotkeys and the clipboard watcher.
    void ApplySettings(const TSettings& settings);
    const TSettings& Settings() const { return FSettings; }
    // The user's session is ending: the close request lets the window close.
    void SessionEnding();
    // Readies the first show of this hidden window (the idle preload does): renders it once
    // and asks the window manager what frame it will get, so that the show comes at its final
    // size at once.
    void PrepareFirstShow();

    // The card of the current row, or null.
    const TDataItem* CurrentItem() const;
    // The card windows of this window, which end with it.
    TCardWindows& CardWindows() const { return *FCardWindows; }
    bool Busy() const { return FBusy; }

    TCardListView* DataGrid = nullptr;
    TSearchEdit* SearchEdit = nullptr;
    QToolBar* AutoShowBar = nullptr;
    QToolBar* BottomBar = nullptr;
    // Wayland only: where the reusable card view is shown, right of the list.
    QWidget* CardDock = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
    QMenu* PopupMenu = nullptr;
    // Finding cards by what they do (Ctrl+F), above the list while open.
    QDockWidget* FindDock = nullptr;
    TFindPanel* FindPanel = nullptr;
    // The hotkeys, the clipboard watcher and later starts of the program.
    TExternalLookup* ExternalLookup = nullptr;
    // Recent cards, favourites and the docked card window's back and forward.
    THistoryCommands* HistoryCommands = nullptr;

    QList<QAction*> ActionList;
    QAction* aFile = nullptr;
    QAction* aEdit = nullptr;
    QAction* aView = nullptr;
    QAction* aService = nullptr;
    QAction* aHelp = nullptr;
    QAction* aClose = nullptr;
    QAction* aShowCard = nullptr;
    QAction* aShowNewCard = nullptr;
    QAction* aImport = nullptr;
    QAction* aPreferences = nullptr;
    QAction* aAbout = nullptr;
    QAction* aAutoShow = nullptr;
    QAction* aCloseAllCards = nullptr;
    QAction* aOpen = nullptr;
    QAction* aFind = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAction* NewAction(const QString& caption);
    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    void CreateCardList();
    void AddCardFocusKey();
    void CreateFindPanel();
    void ShowFindPanel();
    void CloseFindPanel();
    QWidget* WithCardDock(QWidget* panel);
    void CreateTrayIcon();

    void ActionListExecute(QAction* action);
    void Open();
    void Exit();
    void CloseAllCards();
    void FormShow();
    void FitOuterSize();
    void FitKnownFrame();
    QSize SizeAsGiven() const;
    void TrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void Preferences();

    // Makes current the card that the forgiving lookup finds for `text`; false when none.
    bool SearchForgiving(const QString& text);
    void SearchEditChange();
    void DataGridItemSelectedChange(const QModelIndex& current);
    void DataGridDblClick(Qt::KeyboardModifiers modifiers);
    void WMWindowPosChanged();

    TSettings FSettings;
    std::unique_ptr<TCardWindows> FCardWindows;
    TCardListModel* FCards = nullptr;
    // The card names as the forgiving lookup compares them: made on a thread of its own from
    // the filled list (which then no longer changes until the next fill), so neither the
    // start nor a lookup waits for it unless it comes before the index is done.
    std::future<std::unique_ptr<TNameIndex>> FNamesBuilding;
    std::unique_ptr<TNameIndex> FNames;
    bool FDebugSwitch = false;
    bool FSessionEnding = false;
    bool FOuterSizePending = true;
    // The frame the window manager said ahead, by which the window was made smaller before
    // its first show (see FitKnownFrame); empty when it was not said.
    QSize FKnownFrame{0, 0};
    // The question for the frame ahead, until the first show reads its answer.
    std::unique_ptr<TFrameExtents> FFrameAhead;
    // The tray reports a click as the activation (a StatusNotifierItem tray).
    bool FTrayActivates = false;
    // True while the list and the search box are changed by this window itself, so their
    // change handlers do not answer their own changes. Set for a scope, so that an error
    // passing through clears it too.
    bool FBusy = false;
};
