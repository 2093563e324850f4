#!/bin/sh
# A whole import run of a pretend card (40 short generated recordings with subtitle telemetry, or the number given)
# into an in-process stand-in library on loopback. Two pipelines run at a time and uploads overlap with processing,
# so the run's time should stay within 15% of the sum of its pipeline times divided by two (excess_pct).
#
# Usage: bench/import-queue.sh [build folder, default build/release] [recordings, default 40]
set -eu

build=${1:-build/release}
program="$build/bench/IngestQueueBench"
[ -x "$program" ] || { echo "missing $program: build the release tree first" >&2; exit 2; }
ALTIVARDEN_BENCH_FLIGHTS=${2:-40} TZ=UTC LC_ALL=C.UTF-8 exec "$program" --benchmark_counters_tabular=true
