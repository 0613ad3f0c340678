#!/usr/bin/env python3
"""Back, forward, favourites and the recent cards on a private X desktop (Xvfb, openbox),
driven from outside with xdotool as a user would: keys, the mouse's back and forward buttons
(8 and 9), a link clicked with Shift held, the star and the list of recent cards. Names of
tests to run may be given as arguments."""

import sys

from desktop import BIN_DIR, card_window, main_window, near, run_tests, wait_until

SALT = "Salt & Ember"  # rulings without links
FOOL = "Fool's Wager"  # one ruling links to Salt & Ember
LINK_BLUE = (0, 0, 255)
STAR_GOLD = (242, 184, 12)  # the filled star of a favourite
STARTUP_TIMEOUT = 20


def start_shown(desktop, *args, env=None):
    desktop.start()
    desktop.start_program(*args, env=env)
    window = wait_until(lambda: main_window(desktop), timeout=STARTUP_TIMEOUT,
                        what="the main window")
    wait_until(lambda: desktop.active_window() == window, what="the main window to be active")
    return window


def look_up(desktop, text):
    desktop.key("ctrl+a")
    desktop.type_text(text)
    desktop.key("Return")


def shows(desktop, window, name):
    wait_until(lambda: desktop.window_name(window) == name, what=f"the window to show {name}")


def strip_and_page(desktop, window, strip=26):
    x, y, width, height = desktop.client_geometry(window)
    return (x, y, width, strip), (x, y + strip, width, height - strip)


def test_docked_card_steps_back_and_forward_by_keys_mouse_and_shift_links(desktop):
    main = start_shown(desktop)
    look_up(desktop, "salt")
    card = wait_until(lambda: card_window(desktop, SALT), what="the docked card window")
    look_up(desktop, "fool")
    shows(desktop, card, FOOL)

    # The focus stayed in the main window: Alt+Left there steps the docked window.
    desktop.key("alt+Left")
    shows(desktop, card, SALT)
    assert desktop.active_window() == main

    # In the card window itself: keys and the mouse's buttons.
    _, page = strip_and_page(desktop, card)
    desktop.click(page[0] + page[2] // 2, page[1] + page[3] - 20)
    wait_until(lambda: desktop.active_window() == card, what="the card window to be active")
    desktop.key("alt+Right")
    shows(desktop, card, FOOL)
    desktop.click(page[0] + page[2] // 2, page[1] + page[3] - 20, button=8)
    shows(desktop, card, SALT)
    desktop.click(page[0] + page[2] // 2, page[1] + page[3] - 20, button=9)
    shows(desktop, card, FOOL)

    # A link clicked with Shift held stays in this window, and Back returns from it.
    underlines = desktop.shot(desktop.home / "link.png").runs(page, near(LINK_BLUE, 40), 8)
    assert underlines, "no link drawn on the page"
    x, y, length = underlines[-1]
    desktop.run("xdotool", "mousemove", str(x + length // 2), str(y - 5), "keydown", "shift",
                "click", "1", "keyup", "shift")
    shows(desktop, card, SALT)
    assert [w for w in desktop.windows(class_name="LOREWICK")
            if desktop.window_name(w) in (SALT, FOOL)] == [card], "the link opened a window"
    desktop.key("alt+Left")
    shows(desktop, card, FOOL)


def test_star_marks_a_favourite_and_the_lists_open_cards(desktop):
    start_shown(desktop)
    look_up(desktop, "salt")
    card = wait_until(lambda: card_window(desktop, SALT), what="the docked card window")
    strip, page = strip_and_page(desktop, card)
    desktop.click(page[0] + page[2] // 2, page[1] + page[3] - 20)
    wait_until(lambda: desktop.active_window() == card, what="the card window to be active")
    assert not desktop.shot(desktop.home / "plain.png").points(strip, near(STAR_GOLD, 30))
    desktop.key("ctrl+d")
    wait_until(lambda: len(desktop.shot(desktop.home / "star.png")
                           .points(strip, near(STAR_GOLD, 30))) >= 10, what="a filled star")
    # Saved within a second.
    wait_until(lambda: desktop.run(str(BIN_DIR / "lorewick"), "-favourites") == SALT + "\n",
               timeout=2, what="the favourite saved")

    # Ctrl+H in the main window: type to filter, Enter shows the card.
    desktop.run("xdotool", "windowactivate", "--sync", str(main_window(desktop)))
    look_up(desktop, "fool")
    shows(desktop, card, FOOL)
    desktop.key("ctrl+h")
    recent = wait_until(lambda: desktop.windows(name="^Recent Cards$"), what="the recent cards")
    desktop.shot(desktop.home / "recent.png")
    desktop.type_text("salt")
    desktop.key("Return")
    wait_until(lambda: not desktop.windows(name="^Recent Cards$"), what="the list to close")
    shows(desktop, card, SALT)
    assert recent


if __name__ == "__main__":
    sys.exit(run_tests(globals(), sys.argv[1:]))
