#!/usr/bin/env bash
# Start-up time to the first painted window: the application signed out (the sign-in screen, with an empty home
# folder) and signed in to the stand-in library server on 127.0.0.1 (the gallery of a small demo library), against
# a bare Qt Widgets program that shows one empty window, started alternately, each in a new process. Prints the
# medians in milliseconds. The file cache stays warm: this measures the process, not the disk.
#
#   xvfb-run -a -s "-screen 0 1600x1000x24" bench/cold-start.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-15}
BUILD=${ALTIVARDEN_BENCH_BUILD:-build/bench}
if [[ -z "${DISPLAY:-}" ]]; then
    echo "cold-start: needs a display; run it under xvfb-run" >&2
    exit 1
fi
# A desktop has a session bus; without one, the first D-Bus use would start a bus of its own and be measured.
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
    exec dbus-run-session -- "$0" "$@"
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j3 --target altivarden BareWindow standin-library >/dev/null

# The signed-in start talks to a stand-in server with a small demo library (made once per run, a few seconds);
# the tiles and place names come from it too, so that nothing leaves the machine.
work=$(mktemp -d)
token=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
ALTIVARDEN_STANDIN_TOKEN="$token" "$BUILD/bin/standin-library" --root "$work/library" --demo --demo-scale 0.05 \
    >"$work/server" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
until grep -qs '^listening on ' "$work/server"; do
    if ! kill -0 "$server" 2>/dev/null; then
        echo "cold-start: the stand-in library server did not start" >&2
        exit 1
    fi
    sleep 0.2
done
base=$(sed -n 's/^listening on //p' "$work/server" | head -n 1)
signed_in=(ZEZOD_BASE="$base" ZEZOD_TOKEN="$token" ALTIVARDEN_TILES="$base/tiles/" ALTIVARDEN_GEOCODER="$base")

# Milliseconds from the start of the process to its first painted window. Leading NAME=value words are added to
# its environment.
measure() {
    local home start line extra=()
    while [[ "$1" == *=* ]]; do
        extra+=("$1")
        shift
    done
    home=$(mktemp -d)
    mkdir -m 700 "$home/run"
    start=$(date +%s%N)
    line=$(env -i PATH="$PATH" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" HOME="$home" \
        DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
        XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8 ALTIVARDEN_STARTUP_PROBE=1 "${extra[@]}" \
        timeout 30 "$@" 2>/dev/null | grep '^first-paint ' || true)
    rm -rf "$home"
    if [[ -z "$line" ]]; then
        echo "cold-start: $1 painted no window" >&2
        exit 1
    fi
    echo $(((${line#first-paint } - start) / 1000000))
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

app=()
gallery=()
bare=()
for ((i = 0; i < RUNS; i++)); do
    bare+=("$(measure "$BUILD/bench/BareWindow")")
    app+=("$(measure "$BUILD/bin/altivarden")")
    gallery+=("$(measure "${signed_in[@]}" "$BUILD/bin/altivarden")")
done
bare_median=$(printf '%s\n' "${bare[@]}" | median)
app_median=$(printf '%s\n' "${app[@]}" | median)
gallery_median=$(printf '%s\n' "${gallery[@]}" | median)
ratio() { awk -v a="$1" -v b="$bare_median" 'BEGIN { printf "%.2f", a / b }'; }
echo "bare window: ${bare[*]} ms"
echo "signed out:  ${app[*]} ms"
echo "signed in:   ${gallery[*]} ms"
echo "median to first paint: bare window ${bare_median} ms, signed out ${app_median} ms" \
    "(ratio $(ratio "$app_median")), signed in ${gallery_median} ms (ratio $(ratio "$gallery_median")); target at most 1.3"
