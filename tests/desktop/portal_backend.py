#!/usr/bin/env python3
"""A desktop's side of global shortcuts, for tests: a backend of
org.freedesktop.impl.portal.GlobalShortcuts that the real xdg-desktop-portal frontend talks to.

It grants every session, binds every shortcut to its preferred trigger and keeps a history of
the bindings. Tests drive it through org.lorewick.PortalTest on the same object: Press(id)
emits Activated and Deactivated for a bound shortcut, as a desktop does when its key is
pressed; Bindings() gives the history as JSON. Runs until it is ended by a signal.
"""

import json
import signal
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.impl.portal.desktop.lorewicktest"
OBJECT_PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.impl.portal.GlobalShortcuts"
TEST = "org.lorewick.PortalTest"
SHORTCUT_LIST = "(sa{sv})"


class Session(dbus.service.Object):
    """A session of the backend: the frontend closes it when the program closes its own or
    leaves the bus, and the desktop then forgets its shortcuts."""

    def __init__(self, bus, path, sessions):
        super().__init__(bus, path)
        self.path = path
        self.sessions = sessions

    @dbus.service.method("org.freedesktop.impl.portal.Session")
    def Close(self):
        self.sessions.pop(self.path, None)
        self.remove_from_connection()


class Backend(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, OBJECT_PATH)
        self.bus = bus
        self.sessions = {}  # session handle: the shortcuts bound in it, by id
        self.history = []  # every BindShortcuts: {"session", "shortcuts": [{id, description, trigger}]}

    @dbus.service.method(SHORTCUTS, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        self.sessions[str(session_handle)] = {}
        Session(self.bus, str(session_handle), self.sessions)
        return 0, {"shortcuts": dbus.Array([], signature=SHORTCUT_LIST)}

    @dbus.service.method(SHORTCUTS, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}")
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options):
        session = str(session_handle)
        if session not in self.sessions:
            return 2, {}
        bound = [{"id": str(shortcut_id),
                  "description": str(properties.get("description", "")),
                  "trigger": str(properties.get("preferred_trigger", ""))}
                 for shortcut_id, properties in shortcuts]
        self.sessions[session] = {shortcut["id"]: shortcut for shortcut in bound}
        self.history.append({"session": session, "shortcuts": bound})
        return 0, {"shortcuts": self._shortcut_list(bound)}

    @dbus.service.method(SHORTCUTS, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        bound = list(self.sessions.get(str(session_handle), {}).values())
        return 0, {"shortcuts": self._shortcut_list(bound)}

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(TEST, in_signature="s", out_signature="b")
    def Press(self, shortcut_id):
        pressed = False
        for session, bound in self.sessions.items():
            if shortcut_id in bound:
                now = dbus.UInt64(int(time.monotonic() * 1000))
                options = dbus.Dictionary({}, signature="sv")
                self.Activated(dbus.ObjectPath(session), shortcut_id, now, options)
                self.Deactivated(dbus.ObjectPath(session), shortcut_id, now, options)
                pressed = True
        return pressed

    @dbus.service.method(TEST, out_signature="s")
    def Bindings(self):
        return json.dumps(self.history)

    @staticmethod
    def _shortcut_list(bound):
        return dbus.Array([(shortcut["id"], {"description": shortcut["description"],
                                             "trigger_description": shortcut["trigger"]})
                           for shortcut in bound], signature=SHORTCUT_LIST)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    backend = Backend(bus)
    loop = GLib.MainLoop()
    for number in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, number, loop.quit)
    loop.run()
    del backend, name
    return 0


if __name__ == "__main__":
    sys.exit(main())
