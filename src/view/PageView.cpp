/*
 * Copies of a selection, whether made from the menu, the keys or a drag, carry the plain text and
 * HTML built by PageSelectionText rather than Qt's own. Tab moves announce the newly focused link.
 * A bare Enter on a selected link is claimed before any window shortcut sees it. The context menu
 * is opened at the clicked place in the document.
 */
#include "view/PageView.h"
#include "view/PageAccessible.h"
#include "view/PageText.h"
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

QMimeData* TPageView::createMimeDataFromSelection() const {
    const TPageText text = PageSelectionText(textCursor());
    auto* data = new QMimeData;
    data->setText(text.Plain);
    data->setHtml(text.Html);
    return data;
}

bool TPageView::focusNextPrevChild(bool next) {
    const bool moved = QTextBrowser::focusNextPrevChild(next);
    // The link is announced only when the move stays inside the view. A Tab that leaves the view
    // announces nothing.
    if (moved && hasFocus())
        NotifyPageLinkFocus(*this);
    return moved;
}

bool TPageView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const QTextCursor cursor = textCursor();
        // The keypad flag is masked out so that keypad Enter counts as plain. Accepting the
        // override makes Qt deliver the key to the view, which follows the selected link, instead
        // of firing a shortcut.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            cursor.hasSelection() && cursor.charFormat().isAnchor()) {
            event->accept();
            return true;
        }
    }
    return QTextBrowser::event(event);
}

void TPageView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu wants the place in document coordinates (for "Copy Link Location").
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QMenu* menu = createStandardContextMenu(event->pos() + scrolled);
    menu->setAccessibleName("Card page");
    // The menu is opened with popup(), which does not block, so the menu frees itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
