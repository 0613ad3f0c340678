#include "app/Main.h"
#include "app/CardListModel.h"
#include "app/EmptyState.h"
#include "app/ExternalLookup.h"
#include "app/FindPanel.h"
#include "app/ForgivingLookup.h"
#include "app/HistoryCommands.h"
#include "app/ListControls.h"
#include "app/MenuKeys.h"
#include "app/NameIndex.h"
#include "app/SettingsNote.h"
#include "app/WAbout.h"
#include "app/WPreferences.h"
#include "app/WindowIdentity.h"

#include "common/ExtUtils.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "import/Import.h"
#include "platform/FrameExtents.h"
#include "platform/SingleInstance.h"
#include "platform/WindowSystem.h"
#include "view/CardWindows.h"
#include "view/WInfo.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTextBrowser>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const QSize MainWindowOuterSize(258, 434);
const QPoint MainWindowPosition(6, 6);
const char* const ImportMachinePath = "E:\\Projects\\Lorewick\\Lorewick.exe";

} // namespace

bool ImportCommandVisible(const QString& executablePath) {
    return executablePath == QLatin1String(ImportMachinePath);
}

// --- main window -------------------------------------------------------------------------

TMainForm::TMainForm(bool debugSwitch, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      FCardWindows(std::make_unique<TCardWindows>(this)), FDebugSwitch(debugSwitch) {
    setWindowTitle("Lorewick");
    connect(FCardWindows.get(), &TCardWindows::LinkClicked, this, &TMainForm::OpenCard);
    CreateActions();
    CreateMenus();
    CreateToolBars();
    CreateCardList();
    AddCardFocusKey();
    CreateFindPanel();
    CreateTrayIcon();
    HistoryCommands = new THistoryCommands(*this);

    resize(MainWindowOuterSize);
    move(MainWindowPosition);
    SearchEdit->setFocus();

    ExternalLookup = new TExternalLookup(this);
    connect(ExternalLookup, &TExternalLookup::OpenRequested, this, [this] { RunAction(aOpen); });
    connect(ExternalLookup, &TExternalLookup::LookUpRequested, this, &TMainForm::LookUp);
    std::string settingsNotSaved;
    ApplySettings(LoadSettingsForStart(settingsNotSaved));
    if (!settingsNotSaved.empty())
        ShowSettingsNotSaved(this, settingsNotSaved);

    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TMainForm::ActionListUpdate);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TMainForm::SessionEnding);
    // Card windows may close while this window waits hidden: only Exit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    ActionListUpdate();
}

// The card windows dock to this window and follow its links: however the program ends, they
// end here, with it, while the dock area inside it still stands. The external lookup, a
// child, then unregisters the hotkeys.
TMainForm::~TMainForm() {
    FCardWindows->CloseAllCardWindows();
}

QAction* TMainForm::NewAction(const QString& caption) {
    auto* action = new QAction(caption, this);
    ActionList.append(action);
    connect(action, &QAction::triggered, this, [this, action] { ActionListExecute(action); });
    return action;
}

void TMainForm::CreateActions() {
    // The titles' "&" letters are their accelerators (Alt+F...), underlined while Alt is held.
    aFile = NewAction("&File");
    aEdit = NewAction("&Edit");
    aView = NewAction("&View");
    aService = NewAction("&Service");
    aHelp = NewAction("&Help");
    aClose = NewAction("Exit");
    aClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    aShowCard = NewAction("Show Card");
    aShowCard->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
    aShowNewCard = NewAction("Show New Card");
    aShowNewCard->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::CTRL | Qt::Key_Return)});
    aImport = NewAction("Import Database");
    aPreferences = NewAction("Preferences...");
    aAbout = NewAction("About");
    aAutoShow = NewAction("Auto Show");
    aAutoShow->setCheckable(true);
    aCloseAllCards = NewAction("Close All");
    aOpen = NewAction("Open");
    QFont bold = aOpen->font();
    bold.setBold(true);
    aOpen->setFont(bold);
    aFind = NewAction("Find...");
    aFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The keys act wherever the focus is in this window.
    addActions(ActionList);
}

void TMainForm::CreateMenus() {
    const auto addMenu = [this](QAction* title, const QList<QAction*>& entries) {
        auto* menu = new QMenu(this);
        menu->setAccessibleName(QString(title->text()).remove('&'));
        for (QAction* entry : entries) {
            if (entry)
                menu->addAction(entry);
            else
                menu->addSeparator();
        }
        connect(menu, &QMenu::aboutToShow, this, &TMainForm::ActionListUpdate);
        title->setMenu(menu);
        menuBar()->addAction(title);
    };
    addMenu(aFile, {aClose});
    addMenu(aEdit, {aFind});
    addMenu(aView, {aShowCard, aShowNewCard});
    addMenu(aService, {aImport});
    addMenu(aHelp, {aPreferences, nullptr, aAbout});
    UseMenuKeys(menuBar());
}

void TMainForm::CreateToolBars() {
    const auto fixedBar = [this](const QString& name, Qt::ToolBarArea area,
                                 const QList<QAction*>& actions) {
        auto* bar = new QToolBar(this);
        bar->setAccessibleName(name);
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addActions(actions);
        addToolBar(area, bar);
        for (QAction* action : actions)
            bar->widgetForAction(action)->installEventFilter(this);
        return bar;
    };
    AutoShowBar = fixedBar("Options", Qt::TopToolBarArea, {aAutoShow});
    BottomBar = fixedBar("Card windows", Qt::BottomToolBarArea, {aShowCard, aCloseAllCards});
}

// Where windows cannot be placed, the reusable card view sits right of the list, inside this
// window (see TCardWindows::SetCardDock).
QWidget* TMainForm::WithCardDock(QWidget* panel) {
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    CardDock = new QWidget(central);
    CardDock->setObjectName("CardDock");
    layout->addWidget(CardDock);
    FCardWindows->SetCardDock(CardDock);
    return central;
}

void TMainForm::CreateCardList() {
    auto* panel = new TCardListPanel(this);
    DataGrid = panel->DataGrid;
    SearchEdit = panel->SearchEdit;
    FCards = new TCardListModel(this);
    DataGrid->setModel(FCards);
    setCentralWidget(OnWayland() ? WithCardDock(panel) : panel);

    connect(SearchEdit, &QLineEdit::textChanged, this, &TMainForm::SearchEditChange);
    connect(DataGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TMainForm::DataGridItemSelectedChange);
    connect(DataGrid, &TCardListView::DblClick, this, &TMainForm::DataGridDblClick);
    SearchEdit->installEventFilter(this);
    DataGrid->installEventFilter(this);
}

// F6 moves the keyboard focus to the page of the card shown beside (or inside) this window and,
// from a page inside it, back to the search box; a card window has F6 back itself.
void TMainForm::AddCardFocusKey() {
    auto* key = new QAction(this);
    key->setShortcut(Qt::Key_F6);
    connect(key, &QAction::triggered, this, [this] {
        TInfoForm* card = FCardWindows->ReusableCardWindow();
        TStringHashList<TInfoForm>& windows = FCardWindows->CardWindows();
        if (!card && windows.Count() > 0)
            card = windows.Objects(windows.Count() - 1);
        if (card && !card->RichView()->hasFocus()) {
            card->ShowActive();
            card->RichView()->setFocus();
        } else
            SearchEdit->setFocus();
    });
    addAction(key);
}

void TMainForm::CreateTrayIcon() {
    PopupMenu = new QMenu(this);
    PopupMenu->setAccessibleName("Lorewick");
    PopupMenu->addAction(aOpen);
    PopupMenu->addAction(aClose);
    PopupMenu->setDefaultAction(aOpen);
    connect(PopupMenu, &QMenu::aboutToShow, this, &TMainForm::ActionListUpdate);
    TrayIcon = new QSystemTrayIcon(ProgramIcon(), this);
    TrayIcon->setToolTip("Lorewick");
    TrayIcon->setContextMenu(PopupMenu);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, &TMainForm::TrayIconActivated);
    static bool toldNoTray = false;
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (!available && !toldNoTray) {
        toldNoTray = true;
        Notice("no system tray is available; the hotkeys and a second start open the window.");
    }
    FTrayActivates = available && StatusNotifierTray();
    // On X11 shown also without a tray: an XEmbed tray that starts later still receives the
    // icon. Elsewhere Qt would watch for one through an X11-only signal, and warn.
    if (available || QGuiApplication::platformName() == QLatin1String("xcb"))
        TrayIcon->show();
}

void TMainForm::CreateFindPanel() {
    FindDock = new QDockWidget("Find", this);
    FindDock->setObjectName("FindDock");
    FindDock->setFeatures(QDockWidget::DockWidgetClosable);
    FindPanel = new TFindPanel(FCards->Cards(), FindDock);
    FindDock->setWidget(FindPanel);
    addDockWidget(Qt::TopDockWidgetArea, FindDock);
    FindDock->hide();
    connect(FindPanel, &TFindPanel::ShowRequested, this,
            [this](const TDataItem* item, bool newWindow) { ShowCard(item, newWindow, false); });
    connect(FindPanel, &TFindPanel::CloseRequested, this, &TMainForm::CloseFindPanel);
}

void TMainForm::ShowFindPanel() {
    FindDock->show();
    FindPanel->setFocus();
    FindPanel->QueryEdit->selectAll();
    FindPanel->Refresh();
}

void TMainForm::CloseFindPanel() {
    FindDock->hide();
    SearchEdit->setFocus();
}

// A StatusNotifierItem tray reports a click as the activation and has no double click; on an
// XEmbed tray every click is reported, and only the double click opens.
void TMainForm::TrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick ||
        (reason == QSystemTrayIcon::Trigger && FTrayActivates))
        RunAction(aOpen);
}

// --- actions -----------------------------------------------------------------------------

void TMainForm::RunAction(QAction* action) {
    ActionListUpdate();
    action->trigger();
}

void TMainForm::ActionListUpdate() {
    aClose->setEnabled(true);
    aImport->setVisible(ImportCommandVisible(QCoreApplication::applicationFilePath()));
    aShowCard->setEnabled(CurrentItem() != nullptr);
    // A menu that would open on nothing is hidden with its title.
    for (QAction* title : {aFile, aEdit, aView, aService, aHelp}) {
        const QList<QAction*> entries = title->menu()->actions();
        title->setVisible(std::any_of(entries.begin(), entries.end(), [](QAction* entry) {
            return entry->isVisible() && !entry->isSeparator();
        }));
    }
}

void TMainForm::ActionListExecute(QAction* action) {
    if (action == aClose)
        Exit();
    else if (action == aShowCard) {
        if (const TDataItem* item = CurrentItem())
            ShowCard(item, false, false);
    } else if (action == aShowNewCard) {
        if (const TDataItem* item = CurrentItem())
            ShowCard(item, true, false);
    } else if (action == aImport)
        ImportDatabase(); // takes effect at the next start
    else if (action == aAutoShow) {
        if (aAutoShow->isChecked())
            RunAction(aShowCard);
    } else if (action == aCloseAllCards)
        CloseAllCards();
    else if (action == aOpen)
        Open();
    else if (action == aPreferences)
        Preferences();
    else if (action == aFind)
        ShowFindPanel();
    else if (action == aAbout)
        ShowAbout(this, FCards->rowCount());
}

const TDataItem* TMainForm::CurrentItem() const {
    const QModelIndex current = DataGrid->currentIndex();
    return current.isValid() ? FCards->Cards().Row(current.row()).Item : nullptr;
}

// --- showing, hiding, ending ---------------------------------------------------------------

void TMainForm::Open() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    FitKnownFrame();
    show();
    raise();
    activateWindow();
    SearchEdit->setFocus();
}

// The close request closes the card windows and hides this window; exit(), unlike quit(), does
// not ask the (refusing) windows to close again.
void TMainForm::Exit() {
    close();
    QCoreApplication::exit(0);
}

void TMainForm::CloseAllCards() {
    FCardWindows->CloseAllCardWindows();
}

void TMainForm::SessionEnding() {
    FSessionEnding = true;
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FitOuterSize();
    if (!event->spontaneous())
        FormShow();
}

void TMainForm::FormShow() {
    if (!Database())
        FillList();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    CloseAllCards();
    hide();
    if (FDebugSwitch || FSessionEnding) {
        event->accept();
        QCoreApplication::exit(0);
    } else
        event->ignore();
}

void TMainForm::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    FitOuterSize();
    WMWindowPosChanged();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FitOuterSize();
    WMWindowPosChanged();
}

// The frame is known only once the window manager has framed the window: then the client
// area is made as much smaller as the frame is, once.
void TMainForm::FitOuterSize() {
    if (!FOuterSizePending || !isVisible())
        return;
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.isNull())
        return;
    FOuterSizePending = false;
    if (frame == FKnownFrame)
        return; // shown at its final size already
    const QSize unframed = SizeAsGiven();
    resize(unframed + FKnownFrame - frame); // a card view shown before keeps its width
    // The first lookup after a hidden start docked its card before the frame was known.
    FCardWindows->MainWindowFramed(unframed);
    DataGrid->scrollTo(DataGrid->currentIndex()); // the list got shorter
}

// Rendered once, the window has its fonts and the style's drawing ready. A window manager
// asked for the frame ahead lets the first show come at the final client size: then nothing is
// resized once the window is framed, and the card the first lookup opens beside it is not made
// again at the new width. At a fractional scale the client's device pixels depend on where
// the frame puts the window and on its size still being pending at the show: there the first
// show is left as a normal start's.
void TMainForm::PrepareFirstShow() {
    if (isVisible() || devicePixelRatioF() != std::floor(devicePixelRatioF()))
        return;
    grab();
    if (FOuterSizePending)
        FFrameAhead = std::make_unique<TFrameExtents>(windowFlags());
}

void TMainForm::FitKnownFrame() {
    const std::unique_ptr<TFrameExtents> asked = std::move(FFrameAhead);
    if (!asked || !FOuterSizePending || isVisible() || (CardDock && !CardDock->isHidden()))
        return;
    if (const std::optional<QMargins> frame = asked->Answer(devicePixelRatioF())) {
        FKnownFrame = QSize(frame->left() + frame->right(), frame->top() + frame->bottom());
        resize(MainWindowOuterSize - FKnownFrame);
    }
}

// The size the window was given, plus a card view shown inside it. At a fractional scale the
// window system may hand it back a pixel smaller, by chance of timing: the given size is used
// then, so every start gets the same client area.
QSize TMainForm::SizeAsGiven() const {
    const QSize given = MainWindowOuterSize - FKnownFrame +
                        QSize(CardDock && !CardDock->isHidden() ? CardDock->width() : 0, 0);
    const QSize offBy = given - size();
    if (std::abs(offBy.width()) <= 1 && std::abs(offBy.height()) <= 1)
        return given;
    return size();
}

void TMainForm::WMWindowPosChanged() {
    if (TInfoForm* window = FCardWindows->ReusableCardWindow())
        window->PlaceBesideMainWindow();
}

// --- card list and search box --------------------------------------------------------------

void TMainForm::FillList() {
    std::string loadError;
    try {
        LoadDatabase();
    } catch (const std::exception& error) {
        // The first load keeps quiet, with no message box at start: the list shows whatever
        // the database holds, and an empty list says what went wrong and how to import.
        loadError = error.what();
    }
    // The index reads the list: the list changes only once it is done with it.
    if (FNamesBuilding.valid())
        FNamesBuilding.wait();
    FNamesBuilding = {};
    FNames.reset();
    FindPanel->Reset();
    DataGrid->setUpdatesEnabled(false);
    const auto endBulkUpdate = qScopeGuard([this] { DataGrid->setUpdatesEnabled(true); });
    FCards->Fill(Database());
    // The first card of the database's own order becomes current before the sort, so the
    // search box starts with its name.
    if (FCards->rowCount() > 0)
        DataGrid->setCurrentIndex(FCards->index(0));
    FCards->Sort();
    ShowEmptyState(*DataGrid, FCards->rowCount() == 0 ? EmptyStateText(loadError) : std::string());
    FNamesBuilding = std::async(std::launch::async, [&cards = FCards->Cards()] {
        return std::make_unique<TNameIndex>(cards);
    });
    // Once the window is laid out, the current row is shown wherever the sort put it.
    QMetaObject::invokeMethod(
        DataGrid, [this] { DataGrid->scrollTo(DataGrid->currentIndex()); }, Qt::QueuedConnection);
}

bool TMainForm::Search(const QString& text) {
    const TSearchResult result = FCards->Cards().Search(QStringToAnsi(text));
    if (!result.MovesCurrent)
        return result.Found;
    if (result.Row < 0)
        DataGrid->selectionModel()->clear();
    else {
        const QModelIndex row = FCards->index(result.Row);
        DataGrid->scrollTo(row);
        DataGrid->setCurrentIndex(row);
    }
    return result.Found;
}

void TMainForm::LookUp(const QString& text) {
    const QScopedValueRollback busy(FBusy, true);
    SearchEdit->setFocus();
    SearchEdit->setText(text);
    SearchEdit->selectAll();
    if (Search(text) || SearchForgiving(text))
        RunAction(aShowCard);
}

bool TMainForm::SearchForgiving(const QString& text) {
    if (!FNames) {
        FNames = FNamesBuilding.valid() ? FNamesBuilding.get()
                                        : std::make_unique<TNameIndex>(FCards->Cards());
    }
    // Only the start of a selection is read (see FindForgiving): a page is not converted whole.
    const int row = FindForgiving(FCards->Cards(), *FNames, QStringToAnsi(text.left(1000)));
    if (row < 0)
        return false;
    const QModelIndex index = FCards->index(row);
    DataGrid->scrollTo(index);
    DataGrid->setCurrentIndex(index);
    return true;
}

void TMainForm::ShowCard(const TDataItem* item, bool newWindow, bool activate) {
    FCardWindows->ShowCard(*item, newWindow, activate);
}

void TMainForm::OpenCard(const std::string& id) {
    FCardWindows->OpenCard(id);
}

void TMainForm::SearchEditChange() {
    if (FBusy)
        return;
    const QScopedValueRollback busy(FBusy, true);
    Search(SearchEdit->text());
}

void TMainForm::DataGridItemSelectedChange(const QModelIndex& current) {
    if (FBusy)
        return;
    if (current.isValid()) {
        const QScopedValueRollback busy(FBusy, true);
        SearchEdit->setText(AnsiToQString(FCards->Cards().Row(current.row()).Text));
        SearchEdit->selectAll();
    }
    if (aAutoShow->isChecked())
        RunAction(aShowCard);
}

void TMainForm::DataGridDblClick(Qt::KeyboardModifiers modifiers) {
    RunAction(modifiers.testFlag(Qt::ControlModifier) ? aShowNewCard : aShowCard);
}

// On the list, the search box and the toolbar buttons: the action states are brought up to date
// before a key or a button runs an action.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::MouseButtonPress)
        ActionListUpdate();
    return QMainWindow::eventFilter(watched, event);
}

// --- settings ------------------------------------------------------------------------------

void TMainForm::ApplySettings(const TSettings& settings) {
    FSettings = settings;
    ExternalLookup->ApplySettings(FSettings);
}

void TMainForm::Preferences() {
    TSettings settings = FSettings;
    if (!EditPreferences(settings, this))
        return;
    ApplySettings(settings);
    SaveSettings(FSettings);
}
