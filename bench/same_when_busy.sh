#!/usr/bin/env bash
# Converts a folder of real documents on a quiet machine, then again while
# busy loops hold every core, and prints every output, log or report line
# that differs (bench/corpus_hashes.py): the limits on work count processor
# time, so a loaded machine must give the same results, only later.
#
#   bench/same_when_busy.sh [FOLDER] [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-../shared/corpus}
program=${2:-build/bin/tolvane-convert}
fingerprint=$(mktemp)
busy=()
stop() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -f "$fingerprint"
}
trap stop EXIT
start=$(date +%s)
python3 bench/corpus_hashes.py record "$fingerprint" "$folder" "$program"
quiet=$(( $(date +%s) - start ))
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  busy+=("$!")
done
start=$(date +%s)
python3 bench/corpus_hashes.py check "$fingerprint" "$folder" "$program"
echo "quiet: ${quiet} s; with $(nproc) busy loops: $(( $(date +%s) - start )) s"
