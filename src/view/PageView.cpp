#include "view/PageView.h"
#include "view/PageAccessible.h"
#include "view/PageText.h"
#include <QKeyEvent>
#include <QMimeData>

QMimeData* TPageView::createMimeDataFromSelection() const {
    const TPageText text = PageSelectionText(textCursor());
    auto* data = new QMimeData;
    data->setText(text.Plain);
    data->setHtml(text.Html);
    return data;
}

bool TPageView::focusNextPrevChild(bool next) {
    const bool moved = QTextBrowser::focusNextPrevChild(next);
    if (moved && hasFocus())
        NotifyPageLinkFocus(*this);
    return moved;
}

bool TPageView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const QTextCursor cursor = textCursor();
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            cursor.hasSelection() && cursor.charFormat().isAnchor()) {
            event->accept();
            return true;
        }
    }
    return QTextBrowser::event(event);
}
