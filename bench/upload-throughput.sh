#!/bin/sh
# Upload throughput on loopback: the same 1 GB file PUT by curl -T and by the uploader (UploadThroughputBench), in
# alternating rounds so that a change in the machine's load falls on both; first over plain HTTP into a stand-in
# library's staging area, then over plain HTTP to a server that drops the body (the bench program's --sink), then over
# HTTPS to a TLS server (its --tls-sink) whose certificate a test certificate authority made here signed, which both
# clients trust alone. The uploader should reach 0.95x curl's rate on each, with the client's resident memory growing
# by less than 8 MB. The sink without a disk behind it tells a loss of the client's own from what the stand-in's
# writing costs whichever client it meets. Each round's ratio swings with the machine's load and the stand-in's
# write-back; the median of the rounds' ratios is printed beside the ratio of the totals.
#
# curl's time_total leaves out the loading of its libraries, and the uploader's timed rounds leave out theirs: the
# bench program's first upload, of a few bytes, loads libcurl and the TLS backend, and what it took is printed apart
# (the first upload of the application's session pays it once, on the upload's worker thread).
#
# Usage: bench/upload-throughput.sh [build folder, default build/release] [rounds, default 10]
# The work folder (two copies of a 1 GB file) is made under TMPDIR.
set -eu

build=${1:-build/release}
rounds=${2:-10}
server="$build/bin/standin-library"
client="$build/bench/UploadThroughputBench"
for program in "$server" "$client"; do
    [ -x "$program" ] || { echo "missing $program: build the release tree first" >&2; exit 2; }
done

work=$(mktemp -d)
pid=
sink_pid=
tls_pid=
cleanup() {
    for p in $pid $sink_pid $tls_pid; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# What a server printed after "listening on " in its log, once it did (up to 30 s).
listening() {
    for _ in $(seq 300); do
        found=$(sed -n 's/^listening on //p' "$1")
        [ -n "$found" ] && { echo "$found"; return; }
        sleep 0.1
    done
    echo "the server did not start" >&2
    cat "$1" >&2
    exit 1
}

size=1000000000
head -c "$size" /dev/urandom >"$work/proxy.mp4"
mkdir "$work/library"
"$server" --root "$work/library" >"$work/server.log" 2>&1 &
pid=$!
base=$(listening "$work/server.log")

run_curl() {
    curl_s=$(curl -sS -o /dev/null -w '%{time_total}' $curl_ca -T "$work/proxy.mp4" \
        -H 'Content-Type: application/octet-stream' "$base/api/flights/bench_0001/files/proxy.mp4")
}

# A column of the bench program's CSV by its name (the header's first line), from the line of the benchmark.
column() {
    echo "$csv" | awk -F, -v name="$1" 'NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); at[$i] = i } }
        /^"UploadLargeFile/ { print $at[name] }'
}

run_client() {
    csv=$(ALTIVARDEN_BENCH_BASE="$base" ALTIVARDEN_BENCH_FILE="$work/proxy.mp4" ALTIVARDEN_BENCH_ROUNDS=1 \
        ALTIVARDEN_BENCH_CA="$client_ca" "$client" --benchmark_format=csv 2>/dev/null)
    case "$(column error_occurred)" in *true*) echo "uploader failed: $(column error_message)" >&2; exit 1 ;; esac
    client_s=$(echo "$(column real_time) / 1000" | bc -l)
    mb=$(column rss_growth_MB)
    first_ms=$(column first_upload_ms)
    load_mb=$(column load_rss_MB)
}

# One comparison: the bench's rounds against curl -T's, alternating, and which of the two goes first alternating too
# (the stand-in writes each upload to disk, and the one that follows meets the other's write-back). Arguments: a
# label, the server's address, and curl's and the uploader's extra options (the authority to trust).
compare() {
    label=$1 base=$2 curl_ca=$3 client_ca=$4
    curl_total=0
    client_total=0
    growth=0
    ratios=
    for round in $(seq "$rounds"); do
        if [ $((round % 2)) -eq 1 ]; then run_curl; run_client; else run_client; run_curl; fi
        ratio=$(echo "$curl_s / $client_s" | bc -l)
        printf '%s round %d: curl -T %.2f s, uploader %.2f s (%.2fx), client memory growth %.1f MB' \
            "$label" "$round" "$curl_s" "$client_s" "$ratio" "$mb"
        printf ' (first upload of the process %.0f ms, %.1f MB)\n' "$first_ms" "$load_mb"
        ratios="$ratios $ratio"
        curl_total=$(echo "$curl_total + $curl_s" | bc -l)
        client_total=$(echo "$client_total + $client_s" | bc -l)
        growth=$(echo "if ($mb > $growth) $mb else $growth" | bc -l)
    done
    curl_mbs=$(echo "$rounds * $size / 1000000 / $curl_total" | bc -l)
    client_mbs=$(echo "$rounds * $size / 1000000 / $client_total" | bc -l)
    median=$(printf '%s\n' $ratios | sort -g | awk '{ r[NR] = $1 } END { print (r[int((NR + 1) / 2)] + r[int(NR / 2) + 1]) / 2 }')
    printf '%s: curl -T %.0f MB/s; uploader %.0f MB/s = %.2fx curl (median round %.2fx); largest client memory growth %.1f MB\n' \
        "$label" "$curl_mbs" "$client_mbs" "$(echo "$client_mbs / $curl_mbs" | bc -l)" "$median" "$growth"
}

compare HTTP "$base" "" ""

"$client" --sink >"$work/sink.log" 2>&1 &
sink_pid=$!
compare "HTTP, dropped" "$(listening "$work/sink.log")" "" ""

# The HTTPS server, with a certificate for localhost from an authority made for this run.
printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$work/server.ext"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=Bench Authority" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign \
    -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost \
    -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
    -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
"$client" --tls-sink "$work/server.pem" "$work/server.key" >"$work/tls.log" 2>&1 &
tls_pid=$!
tls_port=$(listening "$work/tls.log")
compare HTTPS "https://localhost:$tls_port" "--cacert $work/ca.pem" "$work/ca.pem"
