#!/usr/bin/env bash
# Sets everything up, then starts Lorewick on the sample data.
set -euo pipefail
cd "$(dirname "$0")/.."
# The program alone: the tests and benchmarks are built by the test command.
LOREWICK_PRESET=program scripts/setup.sh
exec build/bin/lorewick "$@"
