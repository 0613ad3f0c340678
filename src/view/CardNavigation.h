#pragma once
#include <QObject>
#include <string>
#include <vector>

class QAction;
class QToolBar;
class QWidget;
class TCardWindows;
class TDataItem;
class TInfoForm;

// The cards one card window showed, in order, and where in them it is now. A card shown
// while the window is back a few steps drops the steps ahead, as in any browser.
class TNavigationHistory {
public:
    static constexpr size_t Capacity = 50;

    // Records `id` as the card now shown: nothing when it is the current card already (a
    // refill of the same card, or the card a step went to), else a new step after the
    // current one. The oldest step goes beyond the capacity.
    void Visit(const std::string& id);
    // The card `steps` away from the current one (-1 back, +1 forward), or null.
    const std::string* Peek(int steps) const;
    void Move(int steps);
    // Keeps only the current card.
    void Clear();
    int Count() const { return int(FIds.size()); }
    int Position() const { return FPosition; }

private:
    std::vector<std::string> FIds;
    int FPosition = -1;
};

// Back, forward and the favourite star of one card window: the tool buttons at the start of
// its tool strip, Alt+Left and Alt+Right, the mouse's back and forward buttons and Ctrl+D.
// It also records each card the window shows in the recent cards. A child of the window.
class TCardNavigation : public QObject {
    Q_OBJECT
public:
    TCardNavigation(TInfoForm& form, QToolBar& strip, QWidget& page);

    // The window shows `item` now (null: nothing).
    void Shown(const TDataItem* item);
    // Shows the card `id` in this window instead of a new one when Shift is held: true when
    // that was done. A card another window shows brings that window forward.
    bool FollowHere(const std::string& id);
    // Goes `steps` back (negative) or forward; false when there is no such step or another
    // window shows that card (which then comes forward, and this window stays where it is).
    bool Go(int steps);
    void ToggleFavourite();
    // Forgets the steps (keeping the current card), for "Clear History".
    void Clear();

    const TNavigationHistory& History() const { return FHistory; }
    QAction* BackAction = nullptr;
    QAction* ForwardAction = nullptr;
    QAction* FavouriteAction = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ShowHere(const std::string& id, int steps);
    void UpdateActions();

    TInfoForm& FForm;
    TNavigationHistory FHistory;
};

// "Clear History": empties the recent cards and the steps of every open card window.
void ClearCardHistory(TCardWindows& cardWindows);
