#pragma once
#include "common/HashList.h"
#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QTextBrowser;
class QToolBar;
class QLabel;
class QUrl;
class TDataItem;

class TPageImporter;
class TCardNavigation;

// A card window: one card's page in a read-only rich-text view. Card windows are top-level
// windows freed when closed; each is registered under its card identifier (`Key`) in
// `CardWindows()` from construction to destruction. Positions are outer frame positions
// (so the docked window's frame touches the main window's frame); widths and heights are
// those of the windows' client areas. Where windows cannot be placed, the reusable card
// window is instead a part of the main window (see SetCardDock), with its caption and a
// close button in its tool strip.
class TInfoForm : public QWidget {
    Q_OBJECT

public:
    // A top-level card window, or with `dock` the card view inside the main window.
    explicit TInfoForm(const std::string& id, QWidget* dock = nullptr);
    ~TInfoForm() override;

    // Shows `item` (null empties the page and the caption).
    void SetItem(const TDataItem* item);
    void ComposePage();
    void Rekey(const std::string& id);
    void ShowActive();
    // Shows the window in front without taking the activation from the main window.
    void ShowInactive();
    void PlaceBesideMainWindow();
    // Moves the window to `position` for the program; see FPlacedAt.
    void Place(QPoint position);
    // Whether a cascaded window at `candidate` would cover this one: where it is, or the
    // place it was given while the window manager keeps it elsewhere.
    bool Holds(QPoint candidate) const;

    const TDataItem* Item() const { return FItem; }
    const std::string& Key() const { return FKey; }
    QTextBrowser* RichView() const { return FRichView; }
    bool Docked() const { return FCaption != nullptr; }
    // Back, forward and the favourite star.
    TCardNavigation* Navigation() const { return FNavigation; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RichViewJump(const QUrl& link);
    void AddKeys();
    void ApplyZoom();
    void DockingTest();
    void SnapToMainWindow();
    void TakeWindowManagersAnswer();
    void ShowDocked();
    bool StillWherePlaced() const;

    QToolBar* FToolbar = nullptr;
    QLabel* FCardImage = nullptr;
    QLabel* FCaption = nullptr; // docked only
    QTextBrowser* FRichView = nullptr;
    TCardNavigation* FNavigation = nullptr;
    const TDataItem* FItem = nullptr;
    std::unique_ptr<TPageImporter> FImporter;
    std::string FKey;
    // Where the program put the window, where the window manager then let it be (it may clamp
    // it to the screen, or round it at a fractional pixel ratio), and since when it may do so.
    QPoint FPlacedAt;
    QPoint FSettledAt;
    QElapsedTimer FSettling;
};

// How long after the program places or shows a window its moves are the window manager's
// answer rather than the user's.
constexpr int PlacementSettleMs = 1000;

// The main window's side of the card windows: the window whose frame they dock to and
// cascade from, and its `OpenCard`, which a link click calls with the link's target. The
// main window calls this once when it is created.
void SetMainWindow(QWidget* window, std::function<void(const std::string& id)> openCard);

// The main window's client area was made smaller by its frame once the window manager had
// framed it; `unframed` is its size before. Card windows made before that (the first lookup
// after a hidden start shows the main window and docks at once) were sized from the unframed
// window: they, and the width of later windows, take the size a framed main window gives.
void MainWindowFramed(QSize unframed);

// Where the platform does not let a program place its windows (Wayland), the reusable card
// window cannot sit beside the main window: it is shown inside `area`, a part of the main
// window right of its list, which this shows and hides with it. The main window grows by the
// card's width while it is shown and shrinks back when it closes. Null returns to windows.
void SetCardDock(QWidget* area);

// The zoom of every card page, in steps of a tenth from 1 (0); it lasts for the session.
int PageZoom();
// Sets the zoom (kept within -5 to +10 steps) and shows every open page at it.
void SetPageZoom(int steps);

// The registry of open card windows: case-insensitive keys, not owning.
TStringHashList<TInfoForm>& CardWindows();
TInfoForm* ReusableCardWindow();
// The width given to every new card window; 0 until the first one is made.
int CardWindowWidth();

TInfoForm* GetCardWindow(const std::string& id);
TInfoForm* NewCardWindow(const std::string& id);
QPoint FindCascadePosition();
// Destroys the window at position 0 of the registry until the registry is empty.
void CloseAllCardWindows();
// Closes every card window and forgets the width, as at start. Tests only.
void ResetCardWindowsForTesting();
