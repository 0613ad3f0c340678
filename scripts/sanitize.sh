#!/usr/bin/env bash
# Builds the program and the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer (the "sanitizers" preset, in build-sanitizers/) and runs the tests
# there. scripts/lsan.supp suppresses only leaks inside Qt and the font libraries, never one of
# ours. LOREWICK_CMAKE_ARGS is passed on to scripts/setup.sh (a compiler launcher, say).
set -euo pipefail
cd "$(dirname "$0")/.."
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LOREWICK_PRESET=sanitizers
exec scripts/test.sh
