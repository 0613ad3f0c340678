// The least a Qt program does to answer the search hotkey or a double copy with a window on
// screen: the floor of the end-to-end lookup. It grabs the same key, watches the clipboard
// the same way, and on either shows one window titled with its argument; closing the window
// only hides it. Says "ready" on standard output once it listens.
#include "platform/GlobalHotKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>

namespace {

constexpr int GraveKeyCode = 192; // the program's own code of the grave-accent key
constexpr qint64 DoubleCopyMilliseconds = 500;

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(argc > 1 ? argv[1] : "floor"));
    window.resize(516, 434);
    window.winId();

    const auto showWindow = [&window] {
        window.show();
        window.raise();
    };
    std::unique_ptr<TGlobalHotKeys> hotKeys = CreateGlobalHotKeys();
    QObject::connect(hotKeys.get(), &TGlobalHotKeys::HotKeyPressed, showWindow);
    if (!hotKeys->Register(1, ModControl | ModShift, GraveKeyCode)) {
        std::fputs("the hotkey is taken\n", stderr);
        return 1;
    }

    QString lastCopy;
    QElapsedTimer sinceLastCopy;
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, [&] {
        if (!QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier))
            return;
        const QString text = clipboard->text();
        if (text == lastCopy && sinceLastCopy.isValid() &&
            sinceLastCopy.elapsed() < DoubleCopyMilliseconds)
            showWindow();
        lastCopy = text;
        sinceLastCopy.start();
    });

    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
