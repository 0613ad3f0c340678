#pragma once
#include <QElapsedTimer>
#include <QWidget>
#include <limits>
#include <memory>
#include <string>

class QTextBrowser;
class QToolBar;
class QLabel;
class QUrl;
class TCardWindows;
class TDataItem;

class TPageImporter;
class TCardNavigation;

// A card window: one card's page in a read-only rich-text view. Card windows are top-level
// windows freed when closed; each is registered under its card identifier (`Key`) in the
// registry of its `TCardWindows` from construction to destruction. Positions are outer
// frame positions (so the docked window's frame touches the main window's frame); widths and
// heights are those of the windows' client areas. Where windows cannot be placed, the
// reusable card window is instead a part of the main window (see
// TCardWindows::SetCardDock), with its caption and a close button in its tool strip.
class TInfoForm : public QWidget {
    Q_OBJECT

public:
    // A top-level card window, or with `dock` the card view inside the main window.
    TInfoForm(TCardWindows& windows, const std::string& id, QWidget* dock = nullptr);
    ~TInfoForm() override;

    // Shows `item` (null empties the page and the caption).
    void SetItem(const TDataItem* item);
    // Composes and paints the page of `item` off screen, neither showing the window nor
    // recording the card: what the first real page would load (fonts, picture readers, code)
    // is then ready.
    void Rehearse(const TDataItem& item);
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
    // The card windows this one belongs to.
    TCardWindows& Windows() const { return FWindows; }

signals:
    // A link in the page was clicked; `id` is its target, a card identifier or not.
    void LinkClicked(const std::string& id);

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
    void SnapToMainWindow(int within = std::numeric_limits<int>::max());
    void TakeWindowManagersAnswer();
    void ShowDocked();
    bool StillWherePlaced() const;

    TCardWindows& FWindows;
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
