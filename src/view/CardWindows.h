#pragma once
#include "common/HashList.h"
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <string>

class TDataItem;
class TInfoForm;

// The card windows of one main window: the registry of open windows by card identifier, the
// reusable window docked beside the main window, the width of new windows, the cascade of
// the others and the zoom of every page. The main window makes one and keeps it for its
// lifetime; destroying it closes every card window. Card windows are top-level windows freed
// when closed (see TInfoForm); each is registered here from construction to destruction.
class TCardWindows : public QObject {
    Q_OBJECT

public:
    // `mainWindow` is the window whose frame the card windows dock to and cascade from (null
    // where nothing is placed, as in a benchmark of one window).
    explicit TCardWindows(QWidget* mainWindow);
    ~TCardWindows() override;

    // Shows `item` in the reusable window, or with `newWindow` in a new cascaded one; active
    // with `newWindow` or `activate`, else in front without taking the activation from the
    // main window. Returns the window.
    TInfoForm* ShowCard(const TDataItem& item, bool newWindow, bool activate);
    // Shows the card `id` in a new, active card window; null for an unknown identifier.
    TInfoForm* OpenCard(const std::string& id);

    // The registry of open card windows: case-insensitive keys, not owning.
    TStringHashList<TInfoForm>& CardWindows() { return FWindows; }
    TInfoForm* ReusableCardWindow() const { return FReusable; }
    // The width given to every new card window; 0 until the first one is made.
    int CardWindowWidth() const { return FWidth; }

    TInfoForm* GetCardWindow(const std::string& id);
    TInfoForm* NewCardWindow(const std::string& id);
    QPoint FindCascadePosition() const;
    // Makes a card window for `item` that is never shown, paints it off screen and destroys
    // it, so that the first card window shown finds what it loads ready. Nothing is recorded.
    void Rehearse(const TDataItem& item);
    // Destroys the window at position 0 of the registry until the registry is empty.
    void CloseAllCardWindows();

    // The main window's client area was made smaller by its frame once the window manager had
    // framed it; `unframed` is its size before. Card windows made before that (the first
    // lookup after a hidden start shows the main window and docks at once) were sized from
    // the unframed window: they, and the width of later windows, take the size a framed main
    // window gives.
    void MainWindowFramed(QSize unframed);

    // Where the platform does not let a program place its windows (Wayland), the reusable
    // card window cannot sit beside the main window: it is shown inside `area`, a part of the
    // main window right of its list, which this shows and hides with it. The main window
    // grows by the card's width while it is shown and shrinks back when it closes. Null
    // returns to windows.
    void SetCardDock(QWidget* area);

    // The zoom of every card page, in steps of a tenth from 1 (0); it lasts for the session.
    int PageZoom() const { return FZoomSteps; }
    // Sets the zoom (kept within -5 to +10 steps) and shows every open page at it.
    void SetPageZoom(int steps);

    // How long after the program places or shows a window its moves are the window manager's
    // answer rather than the user's (see TInfoForm::Place).
    int PlacementSettleMs() const { return FPlacementSettleMs; }
    void SetPlacementSettleMs(int ms) { FPlacementSettleMs = ms; }

    QWidget* MainWindow() const { return FMainWindow; }

signals:
    // A link in a card page was clicked; `id` is its target, a card identifier or not.
    void LinkClicked(const std::string& id);

private:
    // The card window's side: it registers, runs the docking test and shows itself docked.
    friend class TInfoForm;
    void Register(TInfoForm& window);
    void Unregister(TInfoForm& window);
    // Widens the main window by the dock area when that is hidden, and shows the area.
    void OpenDock();
    void CloseDock();
    QRect MainFrame() const;
    QSize MainSize() const;
    QPoint DockPosition() const;
    void UseWidthOfMainWindowOnFirstUse();
    bool CascadePositionTaken(QPoint candidate) const;

    QPointer<QWidget> FMainWindow;
    QPointer<QWidget> FDockArea;
    TStringHashList<TInfoForm> FWindows{false, 256, false};
    TInfoForm* FReusable = nullptr;
    int FWidth = 0;
    int FZoomSteps = 0;
    int FPlacementSettleMs = 1000;
};
