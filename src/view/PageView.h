#pragma once
#include <QTextBrowser>

// The card page's view: a read-only rich-text browser whose copies (the clipboard and the
// X11 selection alike) carry what the page says (`view/PageText.h`), each picture as its
// symbol, instead of Qt's object characters.
class TPageView : public QTextBrowser {
    Q_OBJECT

public:
    using QTextBrowser::QTextBrowser;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    // Enter on a link that Tab selected follows it, also inside a window that binds Enter.
    bool event(QEvent* event) override;
    // Qt's own menu, named for screen readers.
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Tab and Shift+Tab move from link to link; screen readers are told which.
    bool focusNextPrevChild(bool next) override;
};
