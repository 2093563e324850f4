#!/bin/sh
# Upload throughput on loopback: the same 1 GB file PUT into a stand-in library's staging area by curl -T and by the
# uploader (UploadThroughputBench), in alternating rounds so that a change in the machine's load falls on both. The
# uploader should reach 0.8x curl's rate, with the client's resident memory growing by less than 8 MB.
#
# Usage: bench/upload-throughput.sh [build folder, default build/release] [rounds, default 3]
set -eu

build=${1:-build/release}
rounds=${2:-3}
server="$build/bin/standin-library"
client="$build/bench/UploadThroughputBench"
for program in "$server" "$client"; do
    [ -x "$program" ] || { echo "missing $program: build the release tree first" >&2; exit 2; }
done

work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

size=1000000000
head -c "$size" /dev/urandom >"$work/proxy.mp4"
mkdir "$work/library"
"$server" --root "$work/library" >"$work/server.log" 2>&1 &
pid=$!
base=
for _ in $(seq 100); do
    base=$(sed -n 's/^listening on //p' "$work/server.log")
    [ -n "$base" ] && break
    sleep 0.1
done
[ -n "$base" ] || { echo "the stand-in did not start" >&2; cat "$work/server.log" >&2; exit 1; }

curl_total=0
client_total=0
growth=0
for round in $(seq "$rounds"); do
    curl_s=$(curl -sS -o /dev/null -w '%{time_total}' -T "$work/proxy.mp4" \
        -H 'Content-Type: application/octet-stream' "$base/api/flights/bench_0001/files/proxy.mp4")
    # CSV columns: name, iterations, real_time (ms), cpu_time, time_unit, bytes_per_second, …, rss_growth_MB last.
    line=$(ALTIVARDEN_BENCH_BASE="$base" ALTIVARDEN_BENCH_FILE="$work/proxy.mp4" ALTIVARDEN_BENCH_ROUNDS=1 \
        "$client" --benchmark_format=csv 2>/dev/null | grep '^"UploadLargeFile')
    case "$line" in *true*) echo "uploader failed: $line" >&2; exit 1 ;; esac
    client_s=$(echo "$line" | awk -F, '{ print $3 / 1000 }')
    mb=$(echo "$line" | awk -F, '{ print $NF }')
    printf 'round %d: curl -T %.2f s, uploader %.2f s, client memory growth %.1f MB\n' "$round" "$curl_s" "$client_s" "$mb"
    curl_total=$(echo "$curl_total + $curl_s" | bc -l)
    client_total=$(echo "$client_total + $client_s" | bc -l)
    growth=$(echo "if ($mb > $growth) $mb else $growth" | bc -l)
done

curl_mbs=$(echo "$rounds * $size / 1000000 / $curl_total" | bc -l)
client_mbs=$(echo "$rounds * $size / 1000000 / $client_total" | bc -l)
printf 'curl -T: %.0f MB/s; uploader: %.0f MB/s = %.2fx curl; largest client memory growth %.1f MB\n' \
    "$curl_mbs" "$client_mbs" "$(echo "$client_mbs / $curl_mbs" | bc -l)" "$growth"
