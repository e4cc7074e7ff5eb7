#!/usr/bin/env bash
# Runs every fuzz target in a build folder for a bounded time. A crash, leak or hang fails the run; the inputs
# that caused it are left in the build folder.
set -euo pipefail
dir=$(cd "$1" && pwd)
source_dir=$(pwd)
seconds=${2:-30}
status=0
shopt -s nullglob
for target in "$dir"/tests/fuzz/veska_fuzz_*; do
  [[ -x "$target" ]] || continue
  name=$(basename "$target")
  work="$dir/fuzz-runs/$name"
  mkdir -p "$work/corpus"
  corpus_name=${name#veska_fuzz_}
  seeds="$source_dir/tests/fuzz/corpus/${corpus_name,,}"
  [[ -d "$seeds" ]] && cp -n "$seeds"/* "$work/corpus/" 2>/dev/null || true
  # Inputs may grow well beyond the seeds (a file nested deep enough to matter is larger than any of them); an OSC
  # packet is one UDP datagram.
  max_len=262144
  [[ $corpus_name == Osc ]] && max_len=65507
  echo "-- $name for ${seconds}s"
  if ! (cd "$work" && HOME="$PWD" "$target" corpus -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
          -max_len="$max_len" -print_final_stats=1 > log.txt 2>&1); then
    echo "$name found a problem:"; tail -n 60 "$work/log.txt"; status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "$work/log.txt" | tail -n 2 || true
  fi
done
exit $status
