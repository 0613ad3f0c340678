#!/usr/bin/env python3
"""The installed program, as a user meets it: `cmake --install` into a temporary prefix, the
tree moved to a folder with another name, and the program run from a third folder by a user
with fresh HOME and XDG folders and no display.

Arguments: the build folder and the project's version. The last line says how many checks
passed and failed; the exit status is 1 on failure.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import traceback
from pathlib import Path

APP_ID = "org.lorewick.Lorewick"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SOURCE_DIR = Path(__file__).resolve().parents[2]

# The installed files the desktop and the user rely on, relative to the prefix.
INSTALLED = [
    "bin/lorewick",
    "share/lorewick/Data/oracle.xml",
    "share/lorewick/Data/cards_summary.xml",
    "share/lorewick/Data/Images",
    f"share/applications/{APP_ID}.desktop",
    f"share/metainfo/{APP_ID}.metainfo.xml",
    f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    *[f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png" for size in ICON_SIZES],
    "share/man/man1/lorewick.1.gz",
    "share/doc/lorewick/LICENSE",
]

# A user's own source files: one card the sample does not have.
USER_ORACLE = "Zzyzx Wanderer\r\n{1}{G}\r\nCreature\r\n2/2\r\nWanders.\r\n\r\n"


class Installed:
    """A prefix installed from the build folder and then moved, and a user of it."""

    def __init__(self, build_dir, root):
        self.root = root
        first = root / "prefix"
        run(["cmake", "--install", str(build_dir), "--prefix", str(first)])
        self.prefix = root / "moved \u0416\u0443\u043a"
        first.rename(self.prefix)
        self.program = self.prefix / "bin" / "lorewick"
        self.home = root / "home"
        self.elsewhere = root / "elsewhere"
        for folder in (self.home / "config", self.home / "data", self.home / "runtime",
                       self.elsewhere):
            folder.mkdir(parents=True)
        (self.home / "runtime").chmod(0o700)

    def environment(self):
        env = {name: value for name, value in os.environ.items()
               if not name.startswith(("XDG_", "QT_")) and name not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / "config"),
                   XDG_DATA_HOME=str(self.home / "data"),
                   XDG_RUNTIME_DIR=str(self.home / "runtime"),
                   XDG_DATA_DIRS=str(self.root / "no-system-data"))
        return env

    def run(self, *arguments, env=None):
        return subprocess.run([str(self.program), *arguments], cwd=self.elsewhere,
                              env=env or self.environment(), capture_output=True,
                              text=True, timeout=60)


def run(command, **options):
    result = subprocess.run(command, capture_output=True, text=True, timeout=120, **options)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} exited with {result.returncode}:\n"
                             f"{result.stdout}{result.stderr}")
    return result


def check(condition, message):
    if not condition:
        raise AssertionError(message)


# --- checks ---------------------------------------------------------------------------------


def check_files_are_installed(tree, version):
    missing = [name for name in INSTALLED if not (tree.prefix / name).is_file()]
    check(not missing, f"not installed: {missing}")
    check(os.access(tree.program, os.X_OK), "the program is not executable")


def check_print_finds_the_shipped_sample(tree, version):
    result = tree.run("-print", "Salt")
    check(result.returncode == 0, f"-print failed: {result.stderr}")
    check(result.stdout.startswith("Salt & Ember\n"), f"-print printed {result.stdout!r}")


def check_version_and_help_without_a_display(tree, version):
    # The X11 platform without a display aborts any program that loads the plugin.
    env = tree.environment()
    env["QT_QPA_PLATFORM"] = "xcb"
    for switch in ("--version", "-version"):
        result = tree.run(switch, env=env)
        check(result.returncode == 0 and result.stdout == f"Lorewick {version}\n",
              f"{switch}: {result.returncode} {result.stdout!r} {result.stderr!r}")
    for switch in ("--help", "-h", "-help"):
        result = tree.run(switch, env=env)
        check(result.returncode == 0 and result.stdout.startswith("Usage: lorewick"),
              f"{switch}: {result.returncode} {result.stderr!r}")


def check_import_fills_the_users_folder_which_then_wins(tree, version):
    user = tree.home / "data" / "lorewick" / "Data"
    sources = {"oracle/ORT110-01-03.txt": USER_ORACLE, "oracle/ORUnglued.txt": "",
               "oracle/ORPortal.txt": "", "cardindex/index.txt": "",
               "summary/rule-cards.html": ""}
    for name, text in sources.items():
        (user / name).parent.mkdir(parents=True, exist_ok=True)
        (user / name).write_bytes(text.encode("cp1252"))
    result = tree.run("-import")
    check(result.returncode == 0, f"-import failed: {result.stderr}")
    check(result.stdout.startswith(f"{user}/oracle.xml: 1 records\n"), result.stdout)
    check(tree.run("-print", "Zzyzx").stdout.startswith("Zzyzx Wanderer\n"),
          "the user's database is not the one used")
    check(tree.run("-print", "Salt").returncode == 1, "the shipped database is still used")


def check_desktop_entry_and_metainfo_validate(tree, version):
    share = tree.prefix / "share"
    run(["desktop-file-validate", str(share / "applications" / f"{APP_ID}.desktop")])
    run(["appstreamcli", "validate", "--no-net", str(share / "metainfo" / f"{APP_ID}.metainfo.xml")])
    metainfo = (share / "metainfo" / f"{APP_ID}.metainfo.xml").read_text()
    check(f'<release version="{version}"' in metainfo, "the metainfo's release is not the version")
    desktop = (share / "applications" / f"{APP_ID}.desktop").read_text()
    check("StartupWMClass=LOREWICK\n" in desktop, "the launcher names another window class")
    check(f"Icon={APP_ID}\n" in desktop, "the launcher names another icon")


def check_man_page_help_and_readme_agree(tree, version):
    env = dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8")
    page = run(["man", "--warnings", "-l", str(tree.prefix / "share/man/man1/lorewick.1.gz")],
               env=env)
    check(not page.stderr, f"the man page has warnings: {page.stderr}")
    man = re.sub(r".\x08", "", page.stdout)
    help_text = tree.run("-help").stdout
    readme = (SOURCE_DIR / "README.md").read_text()
    switches = sorted(set(re.findall(r"^\s+(-[a-z]+)", help_text, re.M)))
    check(len(switches) >= 9, f"switches in -help: {switches}")
    for where, text in (("man page", man), ("README", readme)):
        absent = [switch for switch in switches if switch not in text]
        check(not absent, f"the {where} lacks {absent}")
    # The data-folder order: the same five places in the same order. Quotes and markup differ.
    places = ["-data", "Data beside", "$XDG_DATA_HOME/lorewick/Data", "../share/lorewick/Data",
              "$XDG_DATA_DIRS"]
    for where, text in (("-help", help_text), ("man page", man), ("README", readme)):
        plain = re.sub(r"\s+", " ", re.sub(r"[`\"\u201c\u201d]", "", text))
        order = plain[plain.index("first of"):]
        found = [order.find(place) for place in places]
        check(-1 not in found and found == sorted(found), f"the {where} lists {found}")


CHECKS = [value for name, value in list(globals().items()) if name.startswith("check_") and name != "check"]


def main():
    build_dir, version = Path(sys.argv[1]), sys.argv[2]
    failed = 0
    with tempfile.TemporaryDirectory(prefix="lorewick-install-") as root:
        tree = Installed(build_dir, Path(root))
        for test in CHECKS:
            try:
                test(tree, version)
                print(f"PASS {test.__name__}", flush=True)
            except Exception:
                traceback.print_exc()
                failed += 1
                print(f"FAIL {test.__name__}", flush=True)
    print(f"{len(CHECKS) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
