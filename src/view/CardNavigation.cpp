/*
 * Back/forward history and the favourite star of one card window. TNavigationHistory keeps a
 * bounded list of card ids with a current position. TCardNavigation puts Back, Forward and
 * Favourite actions at the start of the window's toolbar, records each shown card in the history
 * and in the recent cards, and moves through the history by showing another item in the same
 * window. UpdateActions runs after each change so that the actions' enabled and checked states
 * follow the history and the favourites. ClearCardHistory clears the recent cards and the history
 * of every open window.
 */
#include "view/CardNavigation.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "history/CardStore.h"
#include "view/CardWindows.h"
#include "view/WInfo.h"

#include <QAction>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolBar>
#include <QtMath>

namespace {

// A five-pointed star, filled when the card is a favourite; drawn for each pixel ratio up to
// 2, so it stays sharp on a high-DPI screen.
QPixmap StarPixmap(bool filled, int ratio) {
    constexpr int size = 16;
    QPixmap pixmap(size * ratio, size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainterPath star;
    // Ten points alternate between the outer radius 7.5 and the inner radius 3.2, starting
    // straight up at -90° and stepping 36°. The first point is (8, 0.5).
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 ? 3.2 : 7.5;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(size / 2.0 + radius * qCos(angle), size / 2.0 + radius * qSin(angle));
        i == 0 ? star.moveTo(point) : star.lineTo(point);
    }
    star.closeSubpath();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x8a, 0x6d, 0x00), 1));
    painter.setBrush(filled ? QColor(0xf2, 0xb8, 0x0c) : QColor(Qt::transparent));
    painter.drawPath(star);
    return pixmap;
}

QIcon StarIcon() {
    QIcon icon;
    // The On pixmap is filled and the Off one only outlined, so a checkable action shows the one
    // matching its checked state.
    for (int ratio : {1, 2}) {
        icon.addPixmap(StarPixmap(false, ratio), QIcon::Normal, QIcon::Off);
        icon.addPixmap(StarPixmap(true, ratio), QIcon::Normal, QIcon::On);
    }
    return icon;
}

} // namespace

void TNavigationHistory::Visit(const std::string& id) {
    // Showing the card that is already current adds no step.
    if (FPosition >= 0 && AnsiSameText(FIds[FPosition], id))
        return;
    // Any forward steps are dropped before the new id is appended. When FPosition is -1, resize(0)
    // empties the list. With a Capacity of 3, A B C at position 1 plus Visit(D) gives A B D at
    // position 2; then Visit(E) gives A B D E, over capacity, so A is dropped and the position is
    // 2.
    FIds.resize(FPosition + 1);
    FIds.push_back(id);
    if (FIds.size() > Capacity)
        FIds.erase(FIds.begin());
    FPosition = int(FIds.size()) - 1;
}

const std::string* TNavigationHistory::Peek(int steps) const {
    const int target = FPosition + steps;
    // Peek(0) is the current id. The result is null when there is no current entry or the target
    // is out of range.
    return FPosition >= 0 && target >= 0 && target < int(FIds.size()) ? &FIds[target] : nullptr;
}

void TNavigationHistory::Move(int steps) {
    if (Peek(steps))
        FPosition += steps;
}

void TNavigationHistory::Clear() {
    if (FPosition < 0)
        return;
    // Keeps only the current card, so Back and Forward both become disabled.
    FIds = {FIds[FPosition]};
    FPosition = 0;
}

TCardNavigation::TCardNavigation(TInfoForm& form, QToolBar& strip, QWidget& page)
    : QObject(&form), FForm(form) {
    const auto newAction = [&](const QString& text, const QIcon& icon,
                               const QList<QKeySequence>& keys) {
        auto* action = new QAction(icon, text, &form);
        action->setShortcuts(keys);
        // The shortcuts act only while the focus is inside this window, so several card windows do
        // not compete for the same keys.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The tooltip names only the first key of each action.
        action->setToolTip(text + " (" + keys.front().toString(QKeySequence::NativeText) + ")");
        form.addAction(action);
        return action;
    };
    const QStyle* style = form.style();
    BackAction = newAction("Back", style->standardIcon(QStyle::SP_ArrowBack),
                           {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Back)});
    ForwardAction =
        newAction("Forward", style->standardIcon(QStyle::SP_ArrowForward),
                  {QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::Key_Forward)});
    FavouriteAction = newAction("Favourite", StarIcon(), {QKeySequence(Qt::CTRL | Qt::Key_D)});
    FavouriteAction->setCheckable(true);
    connect(BackAction, &QAction::triggered, this, [this] { Go(-1); });
    connect(ForwardAction, &QAction::triggered, this, [this] { Go(1); });
    // The star is the state; Ctrl+D and a click change the list, which sets the star again.
    connect(FavouriteAction, &QAction::triggered, this, [this] { ToggleFavourite(); });

    // At the start of the strip, before whatever the window put there.
    QAction* first = strip.actions().value(0);
    strip.insertActions(first, {BackAction, ForwardAction, FavouriteAction});
    page.installEventFilter(this);
    form.installEventFilter(this);
    UpdateActions();
}

void TCardNavigation::Shown(const TDataItem* item) {
    if (item) {
        FHistory.Visit(item->Id());
        // Every shown item goes to the recent cards, including one reached by Back or Forward.
        RecentCards().Add(item->Id(), item->DisplayName(), CardStoreNow());
    }
    UpdateActions();
}

bool TCardNavigation::FollowHere(const std::string& id) {
    // Only a Shift-click is followed in this window. false tells the caller that nothing was done
    // here.
    if (!QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier))
        return false;
    ShowHere(id, 0);
    return true;
}

bool TCardNavigation::Go(int steps) {
    const std::string* id = FHistory.Peek(steps);
    return id && ShowHere(*id, steps);
}

bool TCardNavigation::ShowHere(const std::string& id, int steps) {
    const TDataItem* item = Database() ? Database()->FindItem(id) : nullptr;
    if (!item)
        return false;
    // At most one window per card: the one that shows it already comes forward.
    TInfoForm* other = nullptr;
    // A match that is this window itself does not count as another, so the card is shown here
    // again.
    if (FForm.Windows().CardWindows().TryGetObject(item->Id(), other) && other != &FForm) {
        other->ShowActive();
        // false, because this window's card and history did not change.
        return false;
    }
    // The window is rekeyed only when the card differs as AnsiSameText sees it, so a refill of the
    // same card keeps its key.
    if (!AnsiSameText(FForm.Key(), item->Id()))
        FForm.Rekey(item->Id());
    FHistory.Move(steps); // first, so the refill is the current step rather than a new one
    FForm.SetItem(item);
    return true;
}

void TCardNavigation::ToggleFavourite() {
    if (const TDataItem* item = FForm.Item())
        Favourites().Toggle(item->Id(), item->DisplayName(), CardStoreNow());
    // Refreshed even when no item is shown, so the star always follows the favourites list.
    UpdateActions();
}

void TCardNavigation::Clear() {
    FHistory.Clear();
    UpdateActions();
}

void TCardNavigation::UpdateActions() {
    BackAction->setEnabled(FHistory.Peek(-1) != nullptr);
    ForwardAction->setEnabled(FHistory.Peek(1) != nullptr);
    const TDataItem* item = FForm.Item();
    FavouriteAction->setEnabled(item != nullptr);
    FavouriteAction->setChecked(item && Favourites().Contains(item->Id()));
}

// The mouse's back and forward buttons, over the page or anywhere else in the window.
bool TCardNavigation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::BackButton || button == Qt::ForwardButton) {
            Go(button == Qt::BackButton ? -1 : 1);
            // true consumes the press, so the watched widget does not act on it as well.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ClearCardHistory(TCardWindows& cardWindows) {
    RecentCards().Clear();
    TStringHashList<TInfoForm>& windows = cardWindows.CardWindows();
    // Each window's own history keeps just its current card.
    for (int i = 0; i < windows.Count(); ++i)
        windows.Objects(i)->Navigation()->Clear();
}
