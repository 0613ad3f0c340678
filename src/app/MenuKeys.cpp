#include "app/MenuKeys.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QProxyStyle>
#include <QShortcut>

namespace {

// The application's style, but the accelerators of the bar are underlined only while Alt is
// held in the bar's window. Owned by the bar; it watches the keys of every widget of that
// window (they reach the window itself only when no widget takes them).
class TAltUnderlineStyle : public QProxyStyle {
public:
    explicit TAltUnderlineStyle(QMenuBar* bar) : FBar(bar) {
        setParent(bar);
        qApp->installEventFilter(this);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_UnderlineShortcut)
            return FAltHeld;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != FBar->window())
            return QProxyStyle::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Alt)
                SetAltHeld(event->type() == QEvent::KeyPress);
            break;
        }
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
            SetAltHeld(false); // its release goes to another window
            break;
        default:
            break;
        }
        return QProxyStyle::eventFilter(watched, event);
    }

private:
    void SetAltHeld(bool held) {
        if (held == FAltHeld)
            return;
        FAltHeld = held;
        FBar->update();
    }

    QMenuBar* FBar;
    bool FAltHeld = false;
};

} // namespace

void UseMenuKeys(QMenuBar* bar) {
    bar->setStyle(new TAltUnderlineStyle(bar));
    auto* openMenu = new QShortcut(QKeySequence(Qt::Key_F10), bar->window());
    QObject::connect(openMenu, &QShortcut::activated, bar, [bar] {
        for (QAction* title : bar->actions()) {
            if (title->isVisible() && title->isEnabled()) {
                bar->setActiveAction(title);
                return;
            }
        }
    });
}
