#!/usr/bin/env python3
"""What a screen reader gets from the built program: the program on a private X desktop, its
accessibility tree and events read through AT-SPI, as Orca reads them.

The file starts its own D-Bus session bus with the AT-SPI bus launcher and registry on it
(every process stopped by its PID at the end); each test then gets its own Xvfb, openbox and
configuration folders. Qt's accessibility bridge is switched on with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON, as a running screen reader would. Names of tests to run may
be given as arguments.
"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

from desktop import BIN_DIR, card_window, main_window, run_tests, wait_until
from portal import BUS_CONFIG, stop_processes

LOOKED_UP_CARD = "Ashen Lamplighter"
LINKING_CARD = "Fool's Wager"  # one ruling links to Salt & Ember
LINKED_CARD = "Salt & Ember"
OBJECT_REPLACEMENT = "\ufffc"
RULE = "-" * 40
STARTUP_TIMEOUT = 20
A11Y_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}


class AtspiSession:
    """A private session bus with the AT-SPI bus launcher (which owns org.a11y.Bus and runs
    the accessibility bus) and the registry, which this starts itself so no bus activation
    starts anything behind the test's back."""

    def __init__(self):
        self.folder = Path(tempfile.mkdtemp(prefix="lorewick-atspi-"))
        self.processes = []

    def start(self):
        (self.folder / "bus.conf").write_text(BUS_CONFIG.format(folder=self.folder))
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS")}
        bus = self._spawn(["dbus-daemon", "--config-file", str(self.folder / "bus.conf"),
                           "--nofork", "--print-address=1"], env, stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise AssertionError("the session bus did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env)
        a11y = wait_until(lambda: self._a11y_address(env), what="the AT-SPI bus")
        self._spawn(["/usr/libexec/at-spi2-registryd"], env)
        wait_until(lambda: self._has_owner(a11y, "org.a11y.atspi.Registry"), what="the registry")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        return self

    def stop(self):
        stop_processes(self.processes)

    def _spawn(self, args, env, stdout=subprocess.DEVNULL):
        with open(self.folder / f"{Path(args[0]).name}.log", "ab") as log:
            process = subprocess.Popen(args, env=env, stdout=stdout, stderr=log)
        self.processes.append(process)
        return process

    @staticmethod
    def _a11y_address(env):
        result = subprocess.run(["dbus-send", "--session", "--print-reply=literal",
                                 "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                env=env, capture_output=True, text=True, timeout=5)
        return result.stdout.strip() if result.returncode == 0 else None

    @staticmethod
    def _has_owner(address, name):
        result = subprocess.run(["dbus-send", f"--bus={address}", "--print-reply",
                                 "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
                                capture_output=True, text=True, timeout=5)
        return "boolean true" in result.stdout


# pyatspi connects when imported, so it is imported once the session above runs (in main).
pyatspi = None
GLib = None


class Events:
    """AT-SPI events of the given types, collected while the GLib loop is turned."""

    def __init__(self, *types):
        self.types = types
        self.seen = []
        for kind in types:
            pyatspi.Registry.registerEventListener(self._collect, kind)

    def _collect(self, event):
        self.seen.append((event.type, event.source, event.detail1, event.any_data))

    def close(self):
        for kind in self.types:
            pyatspi.Registry.deregisterEventListener(self._collect, kind)

    def wait_for(self, predicate, what, timeout=10):
        def found():
            pump()
            return next((event for event in self.seen if predicate(event)), None)
        return wait_until(found, timeout=timeout, what=what)


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def application(desktop):
    """The program's accessible application, once it has its main window."""
    def find():
        pump()
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == desktop.program.pid:
                return app
        return None
    return wait_until(find, timeout=STARTUP_TIMEOUT, what="the program on the AT-SPI bus")


def descendant(root, predicate, what, timeout=10):
    def find():
        pump()
        root.clearCache()
        return pyatspi.findDescendant(root, lambda node: node is not None and predicate(node))
    return wait_until(find, timeout=timeout, what=what)


def named(role, name):
    return lambda node: node.getRoleName() == role and node.name == name


def frame(app, name):
    return descendant(app, named("frame", name), f"the frame {name!r}")


def page_text(page):
    text = page.queryText()
    return text.getText(0, text.characterCount)


def start(desktop, *args):
    desktop.start(tray=False)
    desktop.start_program(*args, env=A11Y_ENV)
    main = wait_until(lambda: main_window(desktop), timeout=STARTUP_TIMEOUT, what="the main window")
    wait_until(lambda: desktop.active_window() == main, what="the main window to be active")
    return application(desktop), main


def open_context_menu(desktop, part, name):
    """Right-clicks the middle of `part`, moves into the menu that opens and checks that the
    menu is named `name`. Qt leaves popups out of the tree: screen readers meet a menu through
    the focus of its entries."""
    events = Events("object:state-changed:focused")
    try:
        box = part.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        desktop.click(box.x + box.width // 2, box.y + box.height // 2, button=3)
        wait_until(desktop.popup_menu, what=f"the menu {name!r} to open")
        desktop.key("Down")
        _, entry, _, _ = events.wait_for(lambda event: event[2] == 1 and
                                         event[1].getRoleName() == "menu item", "a menu entry")
        menu = entry.parent
        assert (menu.getRoleName(), menu.name) == ("popup menu", name), \
            f"the entry {entry.name!r} is in {menu.getRoleName()} {menu.name!r}"
    finally:
        events.close()
        desktop.key("Escape")


def look_up(desktop, text):
    desktop.key("ctrl+a")
    desktop.type_text(text)
    desktop.key("Return")


# --- the tests ----------------------------------------------------------------------------


def test_the_main_window_names_its_search_box_list_tool_bars_and_menus(desktop):
    app, _ = start(desktop)
    main = frame(app, "Lorewick")
    search = descendant(main, named("text", "Search cards"), "the named search box")
    assert search.getState().contains(pyatspi.STATE_FOCUSED)
    descendant(main, named("list", "Cards"), "the named card list")
    for bar in ("Options", "Card windows"):
        descendant(main, named("tool bar", bar), f"the tool bar {bar!r}")
    for title in ("File", "View", "Help"):
        descendant(main, named("popup menu", title), f"the menu {title!r}")
    open_context_menu(desktop, search, "Edit")
    unnamed = [node.getRoleName() for node in
               pyatspi.findAllDescendants(main, lambda node: node.getRoleName() in
                                          ("tool bar", "popup menu", "list", "text", "frame", "document frame") and not node.name)]
    assert not unnamed, f"unnamed parts of the main window: {unnamed}"


def test_a_lookup_is_announced_and_its_page_reads_with_symbols_and_rule(desktop):
    app, main = start(desktop)
    events = Events("object:announcement")
    try:
        look_up(desktop, "ashen")
        wait_until(lambda: card_window(desktop, LOOKED_UP_CARD), what="the card window")
        _, source, politeness, said = events.wait_for(lambda event: LOOKED_UP_CARD in str(event[3]),
                                                      "the announcement of the card")
    finally:
        events.close()
    # Name, cost, type and rules, as text a speech synthesiser or braille display can take.
    for part in (LOOKED_UP_CARD, "{1}{R}", "Creature — Human Shaman",
                 f"{{T}}: {LOOKED_UP_CARD} deals 1 damage to target creature."):
        assert part in said, f"{part!r} missing from the announcement {said!r}"
    assert politeness == 1, "the announcement should be polite"
    assert source.getRoleName() == "document frame" and source.name == LOOKED_UP_CARD
    # The keyboard focus stays in the main window's search box.
    assert desktop.active_window() == main

    window = frame(app, LOOKED_UP_CARD)
    descendant(window, named("tool bar", "Card tools"), "the named tool strip")
    page = descendant(window, named("document frame", LOOKED_UP_CARD), "the named page")
    assert page.getState().contains(pyatspi.STATE_READ_ONLY)
    open_context_menu(desktop, page, "Card page")
    text = page_text(page)
    assert OBJECT_REPLACEMENT not in text, f"object characters in the page: {text!r}"
    lines = text.split("\n")
    assert lines[:3] == [LOOKED_UP_CARD, "{1}{R}", "Creature — Human Shaman"], text
    assert RULE in lines, "the rule between text and rulings reads as nothing"
    # A line as a screen reader asks for it: the cost line, by an offset inside it.
    accessible_text = page.queryText()
    offset = text.index("{1}{R}") + 3
    line, line_start, line_end = accessible_text.getTextAtOffset(offset,
                                                                 pyatspi.TEXT_BOUNDARY_LINE_START)
    assert line.rstrip("\n") == "{1}{R}" and text[line_start:line_end] == line
    # Every character has a place on the screen inside the page.
    x, y, width, height = accessible_text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
    page_box = page.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    assert width > 0 and height > 0
    assert page_box.x <= x < page_box.x + page_box.width and page_box.y <= y < page_box.y + page_box.height


def test_a_lookup_from_another_program_is_announced_too(desktop):
    start(desktop)
    desktop.copy_to_clipboard(f"  {LINKED_CARD}\n")
    events = Events("object:announcement")
    try:
        # The search hotkey's work, asked of the running program by a later start.
        desktop.run(str(BIN_DIR / "lorewick"), "-search", timeout=STARTUP_TIMEOUT)
        _, source, _, said = events.wait_for(lambda event: LINKED_CARD in str(event[3]),
                                             "the announcement of the card")
    finally:
        events.close()
    assert said.startswith(f"{LINKED_CARD}\n{{R}}{{W}}\n"), said
    assert source.getRoleName() == "document frame" and source.name == LINKED_CARD


def test_links_are_children_reached_by_tab_and_followed_by_enter_and_f6_goes_back(desktop):
    app, main = start(desktop)
    look_up(desktop, "fool")
    wait_until(lambda: card_window(desktop, LINKING_CARD), what="the card window")
    page = descendant(frame(app, LINKING_CARD), named("document frame", LINKING_CARD), "the page")
    link = descendant(page, named("link", LINKED_CARD), "the link to Salt & Ember")
    assert link.queryAction().nActions == 1

    events = Events("object:state-changed:focused")
    try:
        desktop.key("F6")
        events.wait_for(lambda event: event[2] == 1 and event[1].getRoleName() == "document frame"
                        and event[1].name == LINKING_CARD, "the page to take the focus")
        assert desktop.active_window() == card_window(desktop, LINKING_CARD)
        desktop.key("Tab")
        events.wait_for(lambda event: event[2] == 1 and event[1].getRoleName() == "link"
                        and event[1].name == LINKED_CARD, "Tab to reach the link")
    finally:
        events.close()
    desktop.key("Return")
    wait_until(lambda: card_window(desktop, LINKED_CARD), what="Enter to follow the link")

    # F6 in a card window goes back to the main window and its search box.
    linked = card_window(desktop, LINKED_CARD)
    wait_until(lambda: desktop.active_window() == linked, what="the linked card's window")
    desktop.key("F6")
    wait_until(lambda: desktop.active_window() == main, what="F6 to go back to the main window")
    search = descendant(frame(app, "Lorewick"), named("text", "Search cards"), "the search box")
    wait_until(lambda: search.getState().contains(pyatspi.STATE_FOCUSED),
               what="the search box to have the focus")

    # The link's action follows it as a click does: the linked card's window comes to the front.
    link.queryAction().doAction(0)
    wait_until(lambda: desktop.active_window() == linked, what="the link's action to follow it")


def test_the_preferences_shortcut_fields_are_named_by_their_labels(desktop):
    app, _ = start(desktop)
    desktop.key("alt+h")
    desktop.key("Return")
    dialog = descendant(app, lambda node: node.getRoleName() == "dialog" and node.name == "Preferences",
                        "the Preferences dialog")
    for caption in ("Open Shortcut", "Search Shortcut"):
        field = descendant(dialog, named("text", caption), f"the field named {caption!r}")
        labels = [target.name for relation in field.getRelationSet()
                  if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
        assert labels == [caption], f"{caption!r} field labelled by {labels}"


def main(names):
    global pyatspi, GLib
    session = AtspiSession()
    try:
        session.start()
        import pyatspi as atspi_module
        from gi.repository import GLib as glib_module
        pyatspi, GLib = atspi_module, glib_module
        return run_tests(globals(), names)
    finally:
        session.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
