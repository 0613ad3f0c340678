#!/usr/bin/env bash
# Prints the build folder of the configuration chosen for scripts/setup.sh: LOREWICK_BUILD_DIR
# when set, else where CMakePresets.json puts LOREWICK_PRESET (build/ for the default and
# program presets, build-PRESET/ for the others).
preset=${LOREWICK_PRESET:-default}
if [ -n "${LOREWICK_BUILD_DIR:-}" ]; then
    echo "$LOREWICK_BUILD_DIR"
elif [ "$preset" = default ] || [ "$preset" = program ]; then
    echo build
else
    echo "build-$preset"
fi
