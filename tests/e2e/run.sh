#!/usr/bin/env bash
# Runs one end-to-end scenario on a virtual X server of its own.
#   tests/e2e/run.sh <scenario.e2e.sh> <build folder>
set -euo pipefail
scenario=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
name=${E2E_NAME:-$(basename "$scenario" .e2e.sh)} # a scenario run twice gets a name for each run
for tool in xvfb-run xdotool openbox import xprop; do
    command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/bootstrap installs it)"; exit 1; }
done
export E2E_BUILD=$build E2E_NAME=$name
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c 'source "$0"; e2e_start_wm; source "$1"' \
    "$(cd "$(dirname "$0")" && pwd)/lib.sh" "$scenario"
