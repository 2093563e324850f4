#!/bin/sh
# The SRT reader against the popular npm SRT parser (srt-parser-2) on the same 68 MB subtitle file (125 minutes at
# 30 frames per second): from the file with its decoding (Node's readFileSync to a string and fromSrt, against
# ReadAndParseSRT) and parsing alone (fromSrt of the string in memory, against ParseSRT of the bytes in memory), with
# the reader's share of the read limit from the same runs. The goal is 40 times the npm parser from the file. Both
# sides are timed in processor time and take turns, as the machine may be shared; the report prints the load
# averages beside the figures. The parser is installed with npm into a temporary folder, never into the tree.
#
# Usage: bench/srt-vs-npm.sh [build folder, default build/release] [runs, default 5]
set -eu

build=${1:-build/release}
runs=${2:-5}
bench="$build/bench/TelemetryParseBench"
[ -x "$bench" ] || { echo "missing $bench: build the release tree first" >&2; exit 2; }
command -v node >/dev/null && command -v npm >/dev/null || { echo "needs Node.js and npm" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
seconds=7500
"$bench" --write-srt "$work/flight.SRT" $seconds
(cd "$work" && npm install --silent --no-audit --no-fund srt-parser-2@1.2.3 >/dev/null)

cat >"$work/npm.js" <<'JS'
const fs = require('fs');
const loaded = require('srt-parser-2');
const Parser = loaded.default || loaded;
const [path, runs] = [process.argv[2], Number(process.argv[3])];
const parser = new Parser();
// Processor time (all of the process's threads, its collector's included), as the machine may be shared.
const cpuMs = () => { const u = process.cpuUsage(); return (u.user + u.system) / 1e3; };
let fromFile = Infinity, parseOnly = Infinity, cues = 0;
for (let i = 0; i < runs; ++i) {
    const start = cpuMs();
    const text = fs.readFileSync(path, 'utf8');
    const read = cpuMs();
    cues = parser.fromSrt(text).length;
    const end = cpuMs();
    fromFile = Math.min(fromFile, end - start);
    parseOnly = Math.min(parseOnly, end - read);
}
console.log(JSON.stringify({fromFile, parseOnly, cues}));
JS
# The two sides take turns, so that both meet the machine's load as it changes; each turn of the npm parser reads
# the file twice, so that its compiler has warmed up for the second.
for run in $(seq "$runs"); do
    node "$work/npm.js" "$work/flight.SRT" 2 >"$work/npm-$run.json"
    "$bench" --benchmark_filter="^(ReadAndParseSRT|ParseSRT)/$seconds\$" \
        --benchmark_out="$work/ours-$run.json" --benchmark_out_format=json >/dev/null 2>&1
done

cat >"$work/report.js" <<'JS'
const fs = require('fs');
const [work, seconds, runs] = [process.argv[2], process.argv[3], Number(process.argv[4])];
const each = (name) => Array.from({length: runs}, (_, i) => JSON.parse(fs.readFileSync(`${work}/${name}-${i + 1}.json`)));
const npmRuns = each('npm');
const npm = {cues: npmRuns[0].cues, fromFile: Math.min(...npmRuns.map((r) => r.fromFile)),
             parseOnly: Math.min(...npmRuns.map((r) => r.parseOnly))};
const fastest = (name) => Math.min(...each('ours').flatMap((o) => o.benchmarks)
    .filter((b) => b.run_name === name).map((b) => b.leastMs));
const file = fastest(`ReadAndParseSRT/${seconds}`);
const readLimit = Math.min(...each('ours').flatMap((o) => o.benchmarks)
    .filter((b) => b.run_name === `ReadAndParseSRT/${seconds}`).map((b) => b.readLimitMs));
const parse = fastest(`ParseSRT/${seconds}`);
const size = (fs.statSync(`${work}/flight.SRT`).size / 1e6).toFixed(1);
console.log(`${size} MB, ${npm.cues} cues; the least processor time of each; load ${require('os').loadavg().map((l) => l.toFixed(1)).join(' ')}`);
console.log(`from the file, decoding included: ours ${file.toFixed(1)} ms, srt-parser-2 ${npm.fromFile.toFixed(1)} ms` +
    ` = ${(npm.fromFile / file).toFixed(1)}x`);
console.log(`share of the read limit (read(2) into a reused buffer and a line count, ${readLimit.toFixed(1)} ms): ` +
    `${(100 * readLimit / file).toFixed(1)} %`);
console.log(`parsing alone:                    ours ${parse.toFixed(1)} ms, srt-parser-2 ${npm.parseOnly.toFixed(1)} ms` +
    ` = ${(npm.parseOnly / parse).toFixed(1)}x`);
JS
node "$work/report.js" "$work" $seconds "$runs"
