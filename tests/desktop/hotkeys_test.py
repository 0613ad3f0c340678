#!/usr/bin/env python3
"""Global hotkeys, the double copy and the "-search" switch, driven on a private X desktop.

Runs the built program on its own Xvfb with fresh configuration and runtime folders; every
process started is stopped by its PID, also when a test fails. Names of tests to run may be
given as arguments.
"""

import sys
import time

from desktop import BIN_DIR, card_window, main_window, run_tests, stays, wait_until

CARD = "Moor Hound"  # a card of the sample data


def start_hidden(desktop, *args, settings=None):
    """Starts the desktop and the program in the tray, with `settings` as its settings file
    when given; returns once its tray icon is embedded, which happens after the main window
    was built and its hotkeys were grabbed."""
    if settings is not None:
        path = desktop.config_home / "Lorewick" / "Lorewick.conf"
        path.parent.mkdir(parents=True)
        path.write_text(settings)
    desktop.start()
    desktop.start_program("/auto", *args)
    wait_until(lambda: desktop.windows(class_name="lorewick"), timeout=20, what="the tray icon")


def test_open_hotkey_opens_the_hidden_window(desktop):
    start_hidden(desktop)
    assert not main_window(desktop)
    desktop.key("ctrl+grave")
    wait_until(lambda: main_window(desktop), what="the main window")
    assert not card_window(desktop, CARD)


def test_stored_shortcuts_are_grabbed_and_a_keyless_one_is_not(desktop):
    start_hidden(desktop, settings="OpenShortCut=s:^F5\nSearchShortCut=s:Alt+\nUseInsInsShortCut=d:0\n")
    desktop.select_primary("Moor")
    desktop.key("ctrl+grave")
    desktop.key("ctrl+shift+grave")
    assert stays(lambda: not main_window(desktop), 1.5), "a default shortcut still works"
    desktop.key("ctrl+F5")
    wait_until(lambda: main_window(desktop), what="the main window")
    assert not card_window(desktop, CARD)


def test_a_stored_bare_key_is_left_to_the_other_programs(desktop):
    start_hidden(desktop, settings="OpenShortCut=s:Enter\nSearchShortCut=s:Ctrl+Shift+`\nUseInsInsShortCut=d:0\n")
    desktop.key("Return")
    assert stays(lambda: not main_window(desktop), 1.5), "Enter was taken from the desktop"
    told = desktop.program_log.read_text()
    assert told.count('the open shortcut "Enter" has neither Ctrl nor Alt') == 1, told


def clipboard(desktop):
    return desktop.run("xclip", "-o", "-selection", "clipboard", check=False)


def test_search_hotkey_copies_the_selection_of_the_program_in_front(desktop):
    start_hidden(desktop)
    desktop.copy_to_clipboard("Charging")
    terminal = desktop.start_terminal("Moor Hound")
    desktop.select_word_in_terminal(terminal)
    desktop.key("ctrl+shift+grave")
    wait_until(lambda: card_window(desktop, CARD), what="the card window")
    assert main_window(desktop)
    assert clipboard(desktop) == "Moor", f"the selection was copied: {clipboard(desktop)!r}"


def test_search_hotkey_on_a_decklist_line_shows_the_card_it_names(desktop):
    start_hidden(desktop)
    desktop.select_line_in_terminal(desktop.start_terminal("4 Moor Hound"))
    desktop.key("ctrl+shift+grave")
    wait_until(lambda: card_window(desktop, CARD), what="the card window")
    assert clipboard(desktop).strip() == "4 Moor Hound", f"copied: {clipboard(desktop)!r}"


def test_search_hotkey_leaves_a_selection_in_the_background_alone(desktop):
    # A clipboard tool owns PRIMARY, the program in front selected nothing: as with a program
    # that does not answer the copy, the clipboard keeps its text and that text is looked up.
    start_hidden(desktop)
    desktop.select_primary("Charging")
    desktop.copy_to_clipboard("moor h")
    desktop.start_terminal("Nil Prism")
    desktop.key("ctrl+shift+grave")
    wait_until(lambda: card_window(desktop, CARD), what="the card window")
    assert not card_window(desktop, "Charging Aurochs")
    assert clipboard(desktop) == "moor h", f"the clipboard changed: {clipboard(desktop)!r}"


def test_double_copy_with_ctrl_held_within_500_ms(desktop):
    start_hidden(desktop)
    desktop.run("xdotool", "keydown", "ctrl")
    try:
        desktop.copy_to_clipboard("Charging")
        time.sleep(0.6)
        desktop.copy_to_clipboard("Charging")
        assert stays(lambda: not card_window(desktop, "Charging Aurochs"), 1.5), \
            "copies 600 ms apart counted as a double copy"
        assert not main_window(desktop)

        desktop.copy_to_clipboard("Moor")
        time.sleep(0.3)
        desktop.copy_to_clipboard("Moor")
        wait_until(lambda: card_window(desktop, CARD), what="the card window")
        assert main_window(desktop)
    finally:
        desktop.run("xdotool", "keyup", "ctrl", check=False)


def test_double_copy_of_ten_megabytes_keeps_the_program_working(desktop):
    start_hidden(desktop)
    huge = "x" * (10 * 1024 * 1024)
    desktop.run("xdotool", "keydown", "ctrl")
    try:
        desktop.copy_to_clipboard(huge)
        time.sleep(0.3)
        desktop.copy_to_clipboard(huge)
        wait_until(lambda: main_window(desktop), timeout=20, what="the lookup of the text")
        assert not card_window(desktop, CARD)
        desktop.copy_to_clipboard("Moor")
        time.sleep(0.3)
        desktop.copy_to_clipboard("Moor")
        wait_until(lambda: card_window(desktop, CARD), what="the next lookup")
    finally:
        desktop.run("xdotool", "keyup", "ctrl", check=False)


def test_search_switch_asks_the_running_instance(desktop):
    start_hidden(desktop)
    desktop.select_word_in_terminal(desktop.start_terminal("Moor Hound"))
    desktop.run(str(BIN_DIR / "lorewick"), "-search", timeout=20)
    wait_until(lambda: card_window(desktop, CARD), what="the card window")


def test_search_switch_starts_the_program_when_none_runs(desktop):
    desktop.start()
    desktop.select_word_in_terminal(desktop.start_terminal("Moor Hound"))
    desktop.start_program("-search")
    wait_until(lambda: card_window(desktop, CARD), timeout=20, what="the card window")
    assert main_window(desktop)


def test_gnu_auto_starts_hidden_and_a_card_name_is_looked_up(desktop):
    desktop.start()
    desktop.start_program("--auto")
    wait_until(lambda: desktop.windows(class_name="lorewick"), timeout=20, what="the tray icon")
    assert stays(lambda: not main_window(desktop), 1.0), "--auto showed the window"
    second = desktop.start_program("Moor", "Hound")
    assert desktop.wait_exit(second, timeout=20) == 0
    wait_until(lambda: card_window(desktop, CARD), what="the card window of the running instance")
    assert main_window(desktop)


def test_a_card_name_starts_the_program_with_it(desktop):
    desktop.start()
    desktop.start_program("moor hound")
    wait_until(lambda: card_window(desktop, CARD), timeout=20, what="the card window")
    assert main_window(desktop)


if __name__ == "__main__":
    sys.exit(run_tests(globals(), sys.argv[1:]))
