/*
 * Gives every top-level window the program's icon, desktop name and window class; an
 * application-wide event filter catches each window's show event and sets the class then.
 */
#include "app/WindowIdentity.h"

#include "platform/SingleInstance.h"
#include "platform/X11Connection.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QWidget>

namespace {

// A top-level widget gets its native window before its show event and is mapped after it.
class TWindowClassFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow())
                SetInstanceWindowClass(widget);
        }
        // Returning false lets the show event reach the widget and other filters.
        return false;
    }
};

} // namespace

QIcon ProgramIcon() {
    QIcon icon;
    // Each PNG under the :/icons resource folder is added as one more size; an empty folder gives
    // a null icon.
    const QDir sizes(":/icons", "*.png");
    for (const QString& name : sizes.entryList())
        icon.addFile(sizes.filePath(name));
    return icon;
}

void ApplyWindowIdentity(QApplication& application) {
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName("org.lorewick.Lorewick");
    application.installEventFilter(new TWindowClassFilter(&application));
}
