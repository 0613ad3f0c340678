#!/usr/bin/env python3
"""The program as a native Wayland client, on weston (its X11 backend inside a private Xvfb)
with a session bus and the desktop portal, driven from outside: wl-copy owns the clipboard,
xdotool types into weston's window, weston's scene graph tells the windows and their sizes,
and weston-screenshooter captures the screen.

Weston 10 has no primary selection and no xdg-activation, so "-search" falls back to the
clipboard there and no activation token is handed over. The portal's global shortcuts are
tested with the real portal in tests/app (MainPortal) and tests/platform. Names of tests to
run may be given as arguments.
"""

import json
import sys
import time

from desktop import BIN_DIR, dark, near, run_tests, stays, wait_until

MAIN = "Lorewick"
MAIN_WIDTH = 258  # the outer width, Qt's own frame included
STARTUP_TIMEOUT = 20
# Cards of the sample data and the card that follows each in the sorted list.
AFTER = {"Nil Prism": "Oakheart Guardian", "Moor Hound": "Mossgrown Idol"}
PAGE_WHITE = (255, 255, 255)


def main_size(desktop):
    geometry = desktop.wayland_window(MAIN)
    return geometry[2:] if geometry else None


def main_width(desktop):
    size = main_size(desktop)
    return size[0] if size else None


def resting_main(desktop):
    """The main window's geometry once weston has placed it: a new window shows at (0, 0) for a
    moment first, and a window that changed its size may still be redrawn."""
    def unchanged():
        first = desktop.wayland_window(MAIN)
        return first if first and stays(lambda: desktop.wayland_window(MAIN) == first, 0.5) \
            else None
    return wait_until(unchanged, what="the main window to rest")


def docked(desktop):
    """Whether the main window shows the card view beside its list: the card is twice as wide as
    the main window's client area, so the window is about three times as wide as alone."""
    width = main_width(desktop)
    return width is not None and abs(width - 3 * MAIN_WIDTH) <= 12


def alone(desktop):
    """Whether the main window is as narrow as without the card view (within a frame's width:
    the frame may become known only after the first card was shown)."""
    width = main_width(desktop)
    return width is not None and abs(width - MAIN_WIDTH) <= 8


def start_hidden(desktop, **options):
    """Weston, then the program in the background; returns once it serves later starts."""
    desktop.start_wayland(**options)
    desktop.start_program("/auto")
    socket = desktop.runtime_dir / "LOREWICK"
    wait_until(socket.exists, timeout=STARTUP_TIMEOUT, what="the single-instance socket")
    assert not desktop.wayland_window(MAIN)


def search(desktop):
    """Runs "lorewick -search" as the desktop's shortcut would; it ends once handed over."""
    desktop.run(str(BIN_DIR / "lorewick"), "-search", timeout=20)


def current_card(desktop):
    """The card of the list's current row: "Show New Card" (Ctrl+Enter) opens it in a window of
    its own, titled with its name. The keys reach the main window only while it has the
    keyboard focus, which is checked with it."""
    before = {title for title, _ in desktop.wayland_windows()}
    desktop.key("ctrl+Return")
    opened = wait_until(lambda: [title for title, _ in desktop.wayland_windows()
                                 if title not in before], what="a new card window")
    return opened[0]


def card_after_lookup(desktop):
    """The card in the row below the one a lookup made current and showed beside the list.
    (The looked-up card itself would not open again: the card view shows it already.) Down in
    the search box moves the list, so this is the keyboard's way, as a user would go on."""
    wait_until(lambda: docked(desktop), timeout=STARTUP_TIMEOUT,
               what="the main window with the card beside its list")
    desktop.key("Down")
    return current_card(desktop)


def test_start_shows_the_window_and_says_once_what_the_desktop_lacks(desktop):
    desktop.start_wayland()
    desktop.start_program()
    wait_until(lambda: alone(desktop), timeout=STARTUP_TIMEOUT, what="the main window")
    assert main_size(desktop) == (MAIN_WIDTH, 434)
    second = desktop.start_program()
    assert desktop.wait_exit(second) == 0
    assert [title for title, _ in desktop.wayland_windows()] == [MAIN]
    log = desktop.program_log.read_text()
    assert log.count("no system tray") == 1, log
    assert log.count('bind "lorewick -search"') == 1, log
    # Nothing else: no warning that the program's own calls provoke in Qt.
    assert all(line.startswith("Lorewick: ") for line in log.splitlines()), log


def test_second_start_opens_the_hidden_window(desktop):
    start_hidden(desktop)
    second = desktop.start_program()
    assert desktop.wait_exit(second) == 0
    wait_until(lambda: alone(desktop), what="the main window")


def portal_bindings(desktop):
    """The bindings the test desktop has made, as its backend keeps them."""
    reply = desktop.run("dbus-send", "--session", "--print-reply",
                        "--dest=org.freedesktop.impl.portal.desktop.lorewicktest",
                        "/org/freedesktop/portal/desktop", "org.lorewick.PortalTest.Bindings")
    return json.loads(reply[reply.index('"') + 1:reply.rindex('"')])


def press_portal_key(desktop, shortcut):
    """Makes the test desktop emit the portal's Activated for `shortcut`, as its key would."""
    reply = desktop.run("dbus-send", "--session", "--print-reply",
                        "--dest=org.freedesktop.impl.portal.desktop.lorewicktest",
                        "/org/freedesktop/portal/desktop", "org.lorewick.PortalTest.Press",
                        f"string:{shortcut}")
    return "boolean true" in reply


def test_the_portals_open_key_opens_the_hidden_window(desktop):
    # The portal runs before the program starts, as on a desktop: the in-process test opens
    # the bus before its window exists and never saw its subscription go missing.
    start_hidden(desktop, shortcuts_backend=True)
    wait_until(lambda: any(binding["shortcuts"] for binding in portal_bindings(desktop)),
               what="the program's shortcuts to be bound")
    assert press_portal_key(desktop, "open")
    wait_until(lambda: alone(desktop), what="the main window")
    log = desktop.program_log.read_text()
    assert 'bind "lorewick -search"' not in log, log


def test_a_portal_started_after_the_program_binds_its_keys(desktop):
    start_hidden(desktop, portal_later=True)
    desktop.portal.start_frontend(with_backend=True)
    wait_until(lambda: any(binding["shortcuts"] for binding in portal_bindings(desktop)),
               what="the program's shortcuts to be bound")
    assert press_portal_key(desktop, "open")
    wait_until(lambda: alone(desktop), what="the main window")


def test_the_portals_search_key_looks_up_once_the_opened_window_has_the_focus(desktop):
    # The clipboard can be read only with the focus, which the window gets after it is shown.
    start_hidden(desktop, shortcuts_backend=True)
    wait_until(lambda: any(binding["shortcuts"] for binding in portal_bindings(desktop)),
               what="the program's shortcuts to be bound")
    desktop.wl_copy("Moor Hound")
    assert press_portal_key(desktop, "search")
    assert card_after_lookup(desktop) == AFTER["Moor Hound"]


def card_page(desktop, name):
    """The pixels of the card view's page, from a screenshot kept as `name`."""
    x, y, width, height = resting_main(desktop)
    shot = desktop.shot(desktop.home / name)
    page = (x + MAIN_WIDTH + 10, y + 110, width - MAIN_WIDTH - 20, 120)
    return [shot.pixel(px, py) for py in range(page[1], page[1] + page[3], 2)
            for px in range(page[0], page[0] + page[2], 2)]


def test_search_switch_looks_up_the_clipboard_text(desktop):
    start_hidden(desktop)
    desktop.wl_copy("Nil Pri")
    search(desktop)
    assert card_after_lookup(desktop) == AFTER["Nil Prism"]
    first = card_page(desktop, "first.png")

    # Another lookup reads the clipboard anew and shows its card in the same view. (Weston
    # cannot give the focus back to a window that is shown already, so only the page tells.)
    desktop.wl_copy("Moor Hound")
    search(desktop)
    wait_until(lambda: card_page(desktop, "second.png") != first, what="another card")
    assert docked(desktop)
    clipboard = desktop.run("wl-paste", "--no-newline", check=False)
    assert clipboard == "Moor Hound", f"the clipboard changed: {clipboard!r}"


def test_search_switch_with_nothing_on_the_clipboard_opens_the_window(desktop):
    start_hidden(desktop)
    desktop.wl_copy(None)
    search(desktop)
    wait_until(lambda: main_size(desktop), what="the main window")
    assert stays(lambda: alone(desktop), 1.5), "a card was shown"


def test_search_switch_starts_the_program_when_none_runs(desktop):
    desktop.start_wayland()
    desktop.wl_copy("Moor Hound")
    desktop.start_program("-search")
    assert card_after_lookup(desktop) == AFTER["Moor Hound"]


def test_card_view_sits_inside_the_main_window_and_keeps_the_focus_there(desktop):
    desktop.start_wayland()
    desktop.start_program()
    wait_until(lambda: alone(desktop), timeout=STARTUP_TIMEOUT, what="the main window")
    desktop.type_text("moor h")
    desktop.key("Return")
    wait_until(lambda: docked(desktop), what="the card view")
    assert [title for title, _ in desktop.wayland_windows()] == [MAIN], \
        "the card opened a window of its own"
    x, y, width, height = resting_main(desktop)
    shot = desktop.shot(desktop.home / "docked.png")
    # The card's white page fills the main window right of the list, the list stays left.
    page = (x + MAIN_WIDTH + 20, y + height // 2, width - MAIN_WIDTH - 40, 40)
    white = shot.points(page, near(PAGE_WHITE, 8))
    assert len(white) > 0.6 * page[2] * page[3], "no card page right of the list"
    assert shot.points((x + 10, y + 100, MAIN_WIDTH - 40, height - 200), dark), \
        "no card names left of the card"
    # Typing still goes to the main window's search box: Show Card kept the focus there.
    desktop.key("ctrl+a")
    desktop.type_text("nil")
    desktop.key("Down")
    assert current_card(desktop) == AFTER["Nil Prism"]
    assert docked(desktop), "a new card window went into the main window"


def same_page(first, second):
    """Whether two samples of the page show the same card: a repaint of the same page may
    differ by a level in the edges of the glyphs."""
    return all(abs(a - b) <= 8 for one, other in zip(first, second) for a, b in zip(one, other))


def test_card_view_goes_back_and_forward_and_the_history_survives_a_kill(desktop):
    desktop.start_wayland()
    program = desktop.start_program()
    wait_until(lambda: alone(desktop), timeout=STARTUP_TIMEOUT, what="the main window")
    desktop.type_text("moor h")
    desktop.key("Return")
    wait_until(lambda: docked(desktop), what="the card view")
    moor = card_page(desktop, "moor.png")
    desktop.key("ctrl+a")
    desktop.type_text("nil p")
    desktop.key("Return")
    nil = wait_until(lambda: (lambda page: None if same_page(page, moor) else page)(
        card_page(desktop, "nil.png")), what="the second card")
    # The focus stays in the search box; Alt+Left and Alt+Right step the card view there.
    desktop.key("alt+Left")
    wait_until(lambda: same_page(card_page(desktop, "back.png"), moor), what="the first card again")
    desktop.key("alt+Right")
    wait_until(lambda: same_page(card_page(desktop, "forward.png"), nil), what="the second card again")
    assert [title for title, _ in desktop.wayland_windows()] == [MAIN], \
        "a step opened a window of its own"

    # Killed a second after the last card was shown, the history still has every card.
    time.sleep(1)
    program.kill()
    program.wait(timeout=10)
    printed = desktop.run(str(BIN_DIR / "lorewick"), "-recent")
    names = [line.split("  ", 1)[1] for line in printed.splitlines()]
    assert names == ["Nil Prism", "Moor Hound"], printed


if __name__ == "__main__":
    sys.exit(run_tests(globals(), sys.argv[1:]))
