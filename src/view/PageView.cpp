#include "view/PageView.h"
#include "view/PageAccessible.h"
#include "view/PageText.h"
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
