#!/usr/bin/env bash
# Runs the benchmarks of an earlier commit and of the working tree side by side and prints the ratios.
#
#   bench/compare.sh [BASE [FILTER [ROUNDS]]]
#     BASE    commit to compare against (default: main)
#     FILTER  Google Benchmark filter regex (default: all benchmarks)
#     ROUNDS  rounds (default 5); each round runs both binaries once, in alternating order
#
# The base is exported with `git archive` into build/bench-base/src and built there (Release), with the working
# tree's whole-chain harness (bench/ChainBench.*) in place of its own; the working tree is built into
# build/bench-new. Both builds take ccache when it is installed. Each benchmark's figure is the minimum CPU time
# over every repetition of every round: on a shared machine the fastest run is the one least disturbed.
# "speed-up" is base time / new time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
base=${1:-main}
filter=${2:-.}
rounds=${3:-5}
jobs=${VESKA_BENCH_JOBS:-8}

launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

build () { # source dir, build dir
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESKA_BUILD_TESTS=OFF "${launcher[@]}" > /dev/null
  cmake --build "$2" -j"$jobs" --target veska_bench > /dev/null
}

baseRev=$(git rev-parse --verify "$base^{commit}")
baseDir=build/bench-base
if [ "$(cat "$baseDir/rev" 2> /dev/null)" != "$baseRev" ]; then
  rm -rf "$baseDir/src"
  mkdir -p "$baseDir/src"
  git archive "$baseRev" | tar -x -C "$baseDir/src"
fi
# The whole-chain cases feed the processor through one harness; the base takes the working tree's, so both sides
# time the same input and parameter set-up and differ only in the engine.
cp bench/ChainBench.h bench/ChainBench.cpp "$baseDir/src/bench/"
echo "building base $(git log -1 --format='%h %s' "$baseRev")" >&2
build "$baseDir/src" "$baseDir/build"
echo "$baseRev" > "$baseDir/rev"
echo "building the working tree" >&2
build . build/bench-new

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((r = 0; r < rounds; ++r)); do
  order=(base new)
  ((r % 2 == 1)) && order=(new base)
  for side in "${order[@]}"; do
    bin=build/bench-new/bench/veska_bench
    [ "$side" = base ] && bin=$baseDir/build/bench/veska_bench
    echo "round $((r + 1))/$rounds: $side" >&2
    "$bin" --benchmark_filter="$filter" --benchmark_format=json --benchmark_out_format=json \
      --benchmark_out="$out/$side-$r.json" > /dev/null
  done
done

/usr/bin/python3 - "$out" "$rounds" << 'PY'
import json, sys, os
out, rounds = sys.argv[1], int(sys.argv[2])
best = {"base": {}, "new": {}}
order = []
for side in best:
    for r in range(rounds):
        with open(os.path.join(out, f"{side}-{r}.json")) as f:
            data = json.load(f)
        for b in data["benchmarks"]:
            if b.get("run_type") == "aggregate":
                continue
            name = b.get("run_name", b["name"])
            scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
            t = b["cpu_time"] * scale
            if name not in order:
                order.append(name)
            prev = best[side].get(name)
            if prev is None or t < prev[0]:
                # The counters belong to the same fastest run.
                best[side][name] = (t, b.get("realtime_factor"), b.get("ns_per_sample"))
width = max(len(n) for n in order)
print(f"{'benchmark':{width}}  {'base':>12}  {'new':>12}  {'speed-up':>8}  {'new ns/sample':>13}  {'new real-time x':>15}")
def fmt(t):
    return "-" if t is None else (f"{t:.0f} ns" if t < 1e4 else f"{t / 1e3:.1f} us")
for name in order:
    b, n = best["base"].get(name), best["new"].get(name)
    ratio = f"{b[0] / n[0]:.2f}" if b and n else "-"
    rt = f"{n[1]:.0f}" if n and n[1] else "-"
    ns = f"{n[2]:.0f}" if n and n[2] else "-"
    print(f"{name:{width}}  {fmt(b and b[0]):>12}  {fmt(n and n[0]):>12}  {ratio:>8}  {ns:>13}  {rt:>15}")
PY
