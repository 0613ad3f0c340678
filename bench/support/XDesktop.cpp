/*
 * Brings up a private X display: Xvfb is started with -displayfd so it picks a free display number
 * and writes it to a pipe, then openbox is started on that display. The constructor returns only
 * once a window manager has announced itself on the root window, checked with a fresh xcb
 * connection every 50 ms. Environment() gives programs this display. The destructor stops the
 * window manager before the server.
 */
#include "XDesktop.h"

#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// The display number Xvfb writes to the descriptor given with -displayfd once it listens.
std::string ReadDisplayNumber(int fd, int milliseconds) {
    // Collects bytes until a newline and returns what comes before it. Returns an empty string on
    // timeout, on end of file, or if the server exits without writing.
    std::string number;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd ready{fd, POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) != 1)
            return {};
        char buffer[16];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return {};
        number.append(buffer, static_cast<std::size_t>(got));
    }
    return number.substr(0, number.find('\n'));
}

// Whether a window manager has announced itself on the root window.
bool WindowManagerReady(const std::string& display) {
    // xcb_connect returns a connection object even when it fails, so it is disconnected in every
    // case.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    bool ready = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            // A value length of 4 bytes means exactly one window id is set on the root.
            ready = property && xcb_get_property_value_length(property) == 4;
            free(property);
            free(atom);
        }
    }
    xcb_disconnect(connection);
    return ready;
}

} // namespace

TXDesktop::TXDesktop(const std::string& logDir) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("no pipe for Xvfb");
    TChildProcess::TOptions serverOptions;
    serverOptions.InheritFd = pipeFds[1];
    serverOptions.ErrorLog = logDir + "/Xvfb.stderr";
    FServer = std::make_unique<TChildProcess>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(pipeFds[1]),
                                 "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
        EnvironmentWith({}), serverOptions);
    // Closing this copy of the write end lets a read see end of file if Xvfb exits, instead of
    // waiting out the full 20 s.
    close(pipeFds[1]);
    const std::string number = ReadDisplayNumber(pipeFds[0], 20000);
    close(pipeFds[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start within 20 s");
    // The display name must be set before Environment() is used for openbox below.
    FDisplay = ":" + number;

    TChildProcess::TOptions managerOptions;
    managerOptions.ErrorLog = logDir + "/openbox.stderr";
    FWindowManager = std::make_unique<TChildProcess>(
        std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"}, Environment(),
        managerOptions);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!WindowManagerReady(FDisplay)) {
        // Fails early when openbox has exited instead of waiting out the deadline.
        if (std::chrono::steady_clock::now() > deadline || !FWindowManager->Running())
            throw std::runtime_error("openbox did not start within 20 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TXDesktop::~TXDesktop() {
    // The window manager goes first, while its display still exists.
    FWindowManager.reset();
    FServer.reset();
}

std::vector<std::string> TXDesktop::Environment() const {
    // Entries without '=' only remove a variable, so no other platform, Wayland display or
    // authority file leaks into the child.
    return EnvironmentWith({"DISPLAY=" + FDisplay, "XDG_SESSION_TYPE=x11", "QT_QPA_PLATFORM",
                            "WAYLAND_DISPLAY", "XAUTHORITY"});
}
