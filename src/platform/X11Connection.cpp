/*
 * Small helpers around Qt's xcb connection. They find the connection only on the xcb platform,
 * free xcb replies, look up atoms without creating them, and set WM_CLASS on a widget's native
 * window.
 */
#include "platform/X11Connection.h"

#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>

void TXcbFree::operator()(void* reply) const {
    std::free(reply);
}

xcb_atom_t ExistingAtom(xcb_connection_t* connection, const char* name) {
    // With only_if_exists set to true, the server answers XCB_ATOM_NONE instead of creating the
    // atom. A failed request gives a null reply, which also yields XCB_ATOM_NONE.
    const TXcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, true, std::strlen(name), name), nullptr));
    return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

void SetInstanceWindowClass(QWidget* window) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return;
    // Two strings, each ending in a zero: the instance name, then the class name.
    const QByteArray instance =
        QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
    // For a program run as /usr/bin/lorewick the value is "lorewick\0LOREWICK\0", 18 bytes. The
    // zeros stay in the array because they are appended as single chars.
    const QByteArray value = instance + '\0' + InstanceName + '\0';
    // winId() creates the native window when the widget has none yet.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, value.size(), value.constData());
    // Flushes so that the property reaches the server now; no reply is awaited.
    xcb_flush(connection);
}
