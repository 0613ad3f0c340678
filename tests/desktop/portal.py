"""The desktop portal for tests: a private D-Bus session bus with the real xdg-desktop-portal
frontend and the test backend of global shortcuts (portal_backend.py) behind it.

xdg-desktop-portal 1.16 finds its backends as *.portal files in $XDG_DESKTOP_PORTAL_DIR and
picks the one whose UseIn names a desktop of $XDG_CURRENT_DESKTOP. The bus has no service
folders, so nothing is started behind the test's back. Every process is stopped by its PID.
"""

import os
import signal
import subprocess
import time
from pathlib import Path

BACKEND = Path(__file__).resolve().parent / "portal_backend.py"
BACKEND_NAME = "org.freedesktop.impl.portal.desktop.lorewicktest"
FRONTEND = "/usr/libexec/xdg-desktop-portal"
DESKTOP = "lorewicktest"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

PORTAL_FILE = f"""[portal]
DBusName={BACKEND_NAME}
Interfaces=org.freedesktop.impl.portal.GlobalShortcuts
UseIn={DESKTOP}
"""


def stop_processes(processes):
    """Sends SIGTERM to each process, newest first, then waits for each in that order; one
    that has not ended within 5 s is killed."""
    for process in reversed(processes):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
    for process in reversed(processes):
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=5)


class PrivatePortal:
    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.processes = []
        self.address = None

    def env(self, base=None):
        """`base` (the process's environment when None) with this bus as the session bus."""
        env = dict(os.environ if base is None else base)
        env.update(DBUS_SESSION_BUS_ADDRESS=self.address, XDG_CURRENT_DESKTOP=DESKTOP,
                   XDG_DESKTOP_PORTAL_DIR=str(self.folder / "portals"))
        return env

    def start(self, with_backend=True, with_frontend=True):
        """Starts the bus and the frontend, with the shortcuts backend when `with_backend`;
        without `with_frontend` only the bus, for start_frontend later."""
        (self.folder / "bus.conf").write_text(BUS_CONFIG.format(folder=self.folder))
        (self.folder / "portals").mkdir(exist_ok=True)
        bus = self._spawn(["dbus-daemon", "--config-file", str(self.folder / "bus.conf"),
                           "--nofork", "--print-address=1"], env=os.environ, stdout=subprocess.PIPE)
        self.address = self._read_line(bus.stdout, "the bus address")
        if with_frontend:
            self.start_frontend(with_backend)
        return self

    def start_frontend(self, with_backend=True):
        """Starts the portal on the running bus, with the shortcuts backend when
        `with_backend`."""
        if with_backend:
            (self.folder / "portals" / f"{DESKTOP}.portal").write_text(PORTAL_FILE)
            # Debian's interpreter, which has python3-dbus and python3-gi.
            self._spawn(["/usr/bin/python3", str(BACKEND)], env=self.env(), log="backend")
            self._wait_for_name(BACKEND_NAME)
        self._spawn([FRONTEND, "--verbose"], env=self.env(), log="frontend")
        self._wait_for_name("org.freedesktop.portal.Desktop")

    def stop(self):
        stop_processes(self.processes)
        self.processes.clear()

    def _spawn(self, args, env, log=None, stdout=subprocess.DEVNULL):
        stderr = open(self.folder / f"{log}.log", "ab") if log else subprocess.DEVNULL
        process = subprocess.Popen(args, env=env, stdout=stdout, stderr=stderr)
        if log:
            stderr.close()
        self.processes.append(process)
        return process

    @staticmethod
    def _read_line(pipe, what, timeout=10):
        os.set_blocking(pipe.fileno(), False)
        deadline = time.monotonic() + timeout
        data = b""
        while b"\n" not in data:
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}")
            chunk = pipe.read()
            if chunk:
                data += chunk
            else:
                time.sleep(0.05)
        return data.split(b"\n")[0].decode()

    def _wait_for_name(self, name, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            result = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
                env=self.env(), capture_output=True, text=True, timeout=5)
            if "boolean true" in result.stdout:
                return
            if any(process.poll() is not None for process in self.processes):
                break
            time.sleep(0.1)
        raise AssertionError(f"{name} did not come up on the private bus (logs in {self.folder})")
