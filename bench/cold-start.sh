#!/usr/bin/env bash
# Start-up time to the first painted window: the application (signed out, with an empty home folder) against a
# bare Qt Widgets program that shows one empty window, started alternately, each in a new process. Prints both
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
cmake --build "$BUILD" -j3 --target altivarden BareWindow >/dev/null

# Milliseconds from the start of the process to its first painted window.
measure() {
    local home start line
    home=$(mktemp -d)
    mkdir -m 700 "$home/run"
    start=$(date +%s%N)
    line=$(env -i PATH="$PATH" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" HOME="$home" \
        DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
        XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8 ALTIVARDEN_STARTUP_PROBE=1 \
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
bare=()
for ((i = 0; i < RUNS; i++)); do
    bare+=("$(measure "$BUILD/bench/BareWindow")")
    app+=("$(measure "$BUILD/bin/altivarden")")
done
bare_median=$(printf '%s\n' "${bare[@]}" | median)
app_median=$(printf '%s\n' "${app[@]}" | median)
echo "bare window: ${bare[*]} ms"
echo "application: ${app[*]} ms"
echo "median to first paint: bare window ${bare_median} ms, application ${app_median} ms" \
    "(ratio $(awk -v a="$app_median" -v b="$bare_median" 'BEGIN { printf "%.2f", a / b }'), target at most 2)"
