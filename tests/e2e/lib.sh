# The end-to-end harness: the real qlnwin on a virtual X server (xcb platform) with a window
# manager, the reference server on a free loopback port, keys typed through the X server with
# xdotool, screenshots under the build folder (build/e2e/<scenario>/). A scenario is a file
# "<name>.e2e.sh" beside this one, registered with CTest as "e2e_<name>". Every wait is bounded; a failed step ends the scenario with
# a message and a screenshot of the moment ("failed.png"). run.sh sources this file, starts
# the window manager and then sources the scenario, which calls e2e_start_server and
# e2e_start_client and drives the client with the helpers below.
#
# Run one alone:  tests/e2e/run.sh tests/e2e/login.e2e.sh build
set -euo pipefail

E2E_TIMEOUT=${E2E_TIMEOUT:-20}   # seconds for any one wait
: "${E2E_BUILD:?the build folder}"
: "${E2E_NAME:?the scenario name}"
E2E_SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_SHOTS="$E2E_BUILD/e2e/$E2E_NAME"
E2E_PROGRAM=${E2E_PROGRAM:-$E2E_BUILD/bin/qlnwin} # an installed one for the install tests
E2E_STATE=$(mktemp -d "${TMPDIR:-/tmp}/qln-e2e-$E2E_NAME.XXXXXX")
rm -rf "$E2E_SHOTS"
mkdir -p "$E2E_SHOTS"

e2e_server_pid=""
e2e_client_pid=""
e2e_wm_pid=""

e2e_cleanup() {
    for pid in $e2e_client_pid $e2e_server_pid $e2e_wm_pid; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $e2e_client_pid $e2e_server_pid $e2e_wm_pid; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "$E2E_STATE"
}
trap e2e_cleanup EXIT

e2e_log() { echo "e2e[$E2E_NAME]: $*"; }

e2e_fail() {
    e2e_log "FAILED: $*"
    timeout 10 import -window root "$E2E_SHOTS/failed.png" 2>/dev/null || true
    if [ -f "$E2E_STATE/client.log" ]; then
        e2e_log "client output:"
        sed 's/^/  /' "$E2E_STATE/client.log" | tail -40
    fi
    exit 1
}

# Waits until a command succeeds, at most E2E_TIMEOUT seconds.
e2e_wait() {
    local what=$1
    shift
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || e2e_fail "timed out waiting for $what"
        sleep 0.1
    done
}

# The window manager gives windows focus and frames as a desktop would.
e2e_start_wm() {
    openbox --sm-disable >"$E2E_STATE/wm.log" 2>&1 &
    e2e_wm_pid=$!
    e2e_wait "the window manager" xprop -root _NET_SUPPORTING_WM_CHECK
}

# The reference server with this build's client as its client program, so that the client
# finds itself up to date. Sets E2E_BASE ("http://127.0.0.1:N/qln/") and E2E_HOST. Arguments
# go on to server/run (for example --plugins DIR).
e2e_start_server() {
    mkdir -p "$E2E_STATE/server"
    "$E2E_SOURCE/server/run" --host 127.0.0.1 --port 0 --data "$E2E_STATE/server" \
        --no-autodetect --client-program "$E2E_PROGRAM" "$@" \
        </dev/null >"$E2E_STATE/server.log" 2>&1 &
    e2e_server_pid=$!
    e2e_wait "the reference server" grep -q '^ready ' "$E2E_STATE/server.log"
    E2E_BASE=$(grep -m1 '^ready ' "$E2E_STATE/server.log" | cut -d' ' -f2)
    E2E_HOST=${E2E_BASE#http://}
    E2E_HOST=${E2E_HOST%/}
}

# Runs the client with settings of its own; the default host record is the test server.
# E2E_CLIENT_ARGS: words for its command line (which must change nothing).
e2e_start_client() {
    local args=()
    read -r -a args <<<"${E2E_CLIENT_ARGS:-}"
    mkdir -p "$E2E_STATE/settings" "$E2E_STATE/data"
    QT_QPA_PLATFORM=xcb QLN_REGISTRY_DIR="$E2E_STATE/settings" QLN_DATA_DIR="$E2E_STATE/data" \
        QLN_DEFAULT_HOST_NAME="${E2E_HOST_NAME:-Quillon test server}" \
        QLN_DEFAULT_HOST_URL="$E2E_HOST" \
        "$E2E_PROGRAM" "${args[@]}" >"$E2E_STATE/client.log" 2>&1 &
    e2e_client_pid=$!
}

# The id of the visible window whose title is exactly the text.
e2e_window() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1
}

# Waits for the window, activates it and sets E2E_WINDOW to its id.
e2e_wait_window() {
    e2e_wait "the window \"$1\"" e2e_window "$1"
    E2E_WINDOW=$(e2e_window "$1")
    xdotool windowactivate --sync "$E2E_WINDOW" 2>/dev/null || xdotool windowfocus "$E2E_WINDOW"
}

e2e_window_gone() { [ -z "$(e2e_window "$1")" ]; }
e2e_wait_gone() { e2e_wait "the window \"$1\" to close" e2e_window_gone "$1"; }

e2e_type() { xdotool type --delay 30 -- "$1"; }
e2e_key() { xdotool key --delay 60 "$@"; }

# Clicks at a point of the active window (E2E_WINDOW), in its own coordinates.
e2e_click() { xdotool mousemove --window "$E2E_WINDOW" "$1" "$2" click 1; }

# The screen as it is now, as "<name>.png"; with a window title only that window (looked up
# now: a window may get a new id when it is shown again).
e2e_shot() {
    local name=$1 window=root
    if [ $# -gt 1 ]; then
        window=$(e2e_window "$2")
        [ -n "$window" ] || e2e_fail "no window \"$2\" to take $name of"
    fi
    timeout 10 import -window "$window" "$E2E_SHOTS/$name.png" || e2e_fail "no screenshot $name"
}

e2e_client_running() { kill -0 "$e2e_client_pid" 2>/dev/null; }

# Waits for the client to end and checks its exit code.
e2e_wait_client_exit() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while e2e_client_running; do
        [ $SECONDS -lt $deadline ] || e2e_fail "the client did not end"
        sleep 0.1
    done
    local rc=0
    wait "$e2e_client_pid" || rc=$?
    e2e_client_pid=""
    [ "$rc" -eq "${1:-0}" ] || e2e_fail "the client ended with $rc"
}

# Changes a setting of the running server (server/lib/admin.php set-setting NAME VALUE).
e2e_server_setting() {
    php "$E2E_SOURCE/server/lib/admin.php" "$E2E_STATE/server" set-setting "$1" "$2" >/dev/null ||
        e2e_fail "the server setting $1 could not be set"
}

# The requests the server received, one JSON line each.
e2e_requests() { cat "$E2E_STATE/server/requests.log" 2>/dev/null; }
