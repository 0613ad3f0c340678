#!/bin/sh
# Runs one test in folders of its own: HOME, the XDG config, data, state, cache and runtime
# folders and the system data and config folders ($XDG_DATA_DIRS, $XDG_CONFIG_DIRS) all point
# into a new temporary folder, removed afterwards. So neither a Lorewick data folder planted
# in the user's or the system's folders nor another test's settings change a result.
# With --system first, the system's folders stay (/usr/local/share:/usr/share, /etc/xdg):
# the desktop tests' window manager, compositor and buses find their files there, and their
# harness gives the program itself a system data folder of its own.
# Usage: own_folders.sh [--system] command [arguments...]
system=false
if [ "${1:-}" = --system ]; then
    system=true
    shift
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/lorewick-test-XXXXXX") || exit 1
for folder in home config data state cache system-data system-config; do
    mkdir "$root/$folder" || exit 1
done
mkdir -m 700 "$root/runtime" || exit 1
data_dirs="$root/system-data"
config_dirs="$root/system-config"
if $system; then
    data_dirs="$data_dirs:/usr/local/share:/usr/share"
    config_dirs="/etc/xdg"
fi
HOME="$root/home" \
    XDG_CONFIG_HOME="$root/config" \
    XDG_DATA_HOME="$root/data" \
    XDG_STATE_HOME="$root/state" \
    XDG_CACHE_HOME="$root/cache" \
    XDG_RUNTIME_DIR="$root/runtime" \
    XDG_DATA_DIRS="$data_dirs" \
    XDG_CONFIG_DIRS="$config_dirs" \
    "$@"
status=$?
rm -rf "$root"
exit $status
