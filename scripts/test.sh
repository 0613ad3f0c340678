#!/usr/bin/env bash
# Sets everything up, then runs the whole test suite (in the build scripts/setup.sh chose).
set -euo pipefail
cd "$(dirname "$0")/.."
LOREWICK_TEST_TOOLS=1 scripts/setup.sh
ctest --test-dir "$(scripts/build-dir.sh)" --output-on-failure -j2
