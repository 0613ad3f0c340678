#!/usr/bin/env python3
"""Runs a command with the desktop portal on a private session bus (see portal.py), which it
starts before and always stops after. Usage: with_portal.py COMMAND [ARGUMENTS...]"""

import shutil
import subprocess
import sys
import tempfile

from portal import PrivatePortal


def main(command):
    folder = tempfile.mkdtemp(prefix="lorewick-portal-")
    portal = PrivatePortal(folder)
    try:
        portal.start()
        return subprocess.run(command, env=portal.env(), timeout=240).returncode
    finally:
        portal.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
