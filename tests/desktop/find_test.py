#!/usr/bin/env python3
"""The find panel of the built program on a private X desktop (Xvfb, openbox, trayer): a
query typed into it, a result opened with the keyboard, and the focus handed back on Esc.

Every process started is stopped by its PID, also when a test fails; a failed test keeps a
screenshot and the program's standard error. The last line says how many passed and failed.
"""

import sys

from desktop import card_window, main_window, run_tests, stays, wait_until

MAIN_OUTER = (6, 6, 258, 434)


def start_shown(desktop):
    desktop.start()
    desktop.start_program()
    window = wait_until(lambda: main_window(desktop), timeout=20, what="the main window")
    wait_until(lambda: desktop.active_window() == window, what="the main window to be active")
    wait_until(lambda: desktop.frame_geometry(window) == MAIN_OUTER,
               what="the main window's frame at (6, 6), 258 by 434")
    return window


def test_a_query_typed_into_the_panel_opens_its_second_result_and_esc_returns(desktop):
    main = start_shown(desktop)
    desktop.key("ctrl+f")
    desktop.type_text("t:creature c:r mv<=2")
    # The results, in the list's order: Ashen Lamplighter, Grimward Tinker, Knock-Knock
    # Gremlin. Down moves from the first to the second, Enter shows it beside the window.
    desktop.key("Down", "Return")
    card = wait_until(lambda: card_window(desktop, "Grimward Tinker"), what="the card window")
    x, y, width, _ = desktop.frame_geometry(main)
    wait_until(lambda: desktop.frame_geometry(card)[:2] == (x + width, y),
               what="the card window docked at the main window's right edge")
    assert stays(lambda: desktop.active_window() == main, 1.0), "the card window took the focus"
    desktop.shot(desktop.home / "find-panel.png")

    # Esc closes the panel and the search box has the keys again: a typed name is looked up.
    desktop.key("Escape")
    desktop.key("ctrl+a")
    desktop.type_text("salt")
    desktop.key("Return")
    wait_until(lambda: desktop.window_name(card) == "Salt & Ember",
               what="the docked window refilled from the search box")


if __name__ == "__main__":
    sys.exit(run_tests(globals(), sys.argv[1:]))
