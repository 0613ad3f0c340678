#include "app/ListControls.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <span>

namespace {

const int RowHeight = 17;
const int ListFontPixels = 12;
const int SearchStripHeight = 27;
const int SearchEditHeight = 23;

// When a key is passed from one control to the other.
enum class TCtrlRule { Always, WithCtrl, WithoutCtrl };
struct TSharedKey {
    int Key;
    TCtrlRule When;
};

// Navigation typed in the search box moves the list...
const TSharedKey SearchEditKeys[] = {
    {Qt::Key_PageUp, TCtrlRule::Always}, {Qt::Key_PageDown, TCtrlRule::Always},
    {Qt::Key_Up, TCtrlRule::Always},     {Qt::Key_Down, TCtrlRule::Always},
    {Qt::Key_End, TCtrlRule::WithCtrl},  {Qt::Key_Home, TCtrlRule::WithCtrl},
};
// ...and editing keys pressed in the list edit the search box.
const TSharedKey DataGridKeys[] = {
    {Qt::Key_Backspace, TCtrlRule::Always}, {Qt::Key_Left, TCtrlRule::Always},
    {Qt::Key_Right, TCtrlRule::Always},     {Qt::Key_Delete, TCtrlRule::Always},
    {Qt::Key_End, TCtrlRule::WithoutCtrl},  {Qt::Key_Home, TCtrlRule::WithoutCtrl},
};

bool IsSharedKey(std::span<const TSharedKey> table, const QKeyEvent* event) {
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    for (const TSharedKey& shared : table)
        if (shared.Key == event->key())
            return shared.When == TCtrlRule::Always || (shared.When == TCtrlRule::WithCtrl) == ctrl;
    return false;
}

bool IsTypedCharacter(const QKeyEvent* event) {
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Hands a key to the other control without moving the keyboard focus; the sender ignores it.
void PassKey(QKeyEvent* event, QWidget* receiver, Qt::KeyboardModifiers modifiers) {
    QKeyEvent passed(QEvent::KeyPress, event->key(), modifiers, event->text(),
                     event->isAutoRepeat(), static_cast<ushort>(event->count()));
    QCoreApplication::sendEvent(receiver, &passed);
    event->accept();
}

// Rows of fixed height, drawn without focus rectangle or hover highlight.
class TCardRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), RowHeight};
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    }
};

QFont ListFont() {
    QFont font("Arial");
    font.setPixelSize(ListFontPixels);
    return font;
}

// The current row and the search box selection keep their colours when the window or the
// control is not active.
void KeepHighlightWhenInactive(QWidget* widget) {
    QPalette palette = widget->palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    widget->setPalette(palette);
}

} // namespace

Qt::KeyboardModifiers KeyDataFromShift(Qt::KeyboardModifiers shift) {
    return shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

TCardListPanel::TCardListPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    DataGrid = new TCardListView(this);
    DataGrid->setAccessibleName("Cards");
    layout->addWidget(DataGrid, 1);

    auto* strip = new QWidget(this);
    strip->setFixedHeight(SearchStripHeight);
    auto* stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(0, SearchStripHeight - SearchEditHeight, 0, 0);
    SearchEdit = new TSearchEdit(strip);
    SearchEdit->setAccessibleName("Search cards");
    SearchEdit->setFixedHeight(SearchEditHeight);
    stripLayout->addWidget(SearchEdit);
    layout->addWidget(strip);

    DataGrid->Partner = SearchEdit;
    SearchEdit->Partner = DataGrid;
}

// --- card list -------------------------------------------------------------------------------

TCardListView::TCardListView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new TCardRowDelegate(this));
    setUniformItemSizes(true);
    setFont(ListFont());
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_Hover, false);
    KeepHighlightWhenInactive(this);
}

// The list has no type-ahead of its own: characters typed in it go to the search box.
void TCardListView::keyPressEvent(QKeyEvent* event) {
    if (Partner && IsSharedKey(DataGridKeys, event))
        PassKey(event, Partner, KeyDataFromShift(event->modifiers()));
    else if (Partner && IsTypedCharacter(event))
        PassKey(event, Partner, Qt::NoModifier);
    else
        QListView::keyPressEvent(event);
}

void TCardListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
    emit DblClick(event->modifiers());
}

// --- search box ------------------------------------------------------------------------------

TSearchEdit::TSearchEdit(QWidget* parent) : QLineEdit(parent) {
    setFont(ListFont());
    setTextMargins(6, 2, 1, 0);
    KeepHighlightWhenInactive(this);
}

void TSearchEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Coming back to the window or from a menu is no entering: on X11 that activation arrives
    // after a lookup has selected its text.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        deselect();
}

// Keys for the list go to its viewport, from which, ignored there, they climb to the list.
void TSearchEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        event->accept();
    else if (Partner && IsSharedKey(SearchEditKeys, event))
        PassKey(event, Partner->viewport(), KeyDataFromShift(event->modifiers()));
    else
        QLineEdit::keyPressEvent(event);
}

void TSearchEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions())
        if (action->objectName() == "edit-undo" || action->objectName() == "edit-redo")
            menu->removeAction(action);
    menu->setAccessibleName("Edit");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
