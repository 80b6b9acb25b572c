#!/usr/bin/env bash
# Whole-process time of the Word converter against Debian's pandoc on the
# same large .docx (made by make_large_docx.py unless a file is given).
# Usage: bash bench/docx_vs_pandoc.sh [FILE.docx] [RUNS]
# pandoc is only needed here, so it is not in scripts/install-deps:
#   apt-get install pandoc time
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in pandoc /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "falta $tool (apt-get install pandoc time)" >&2; exit 1; }
done
RUNS="${2:-3}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
DOCX="${1:-$WORK/large.docx}"
[ -f "$DOCX" ] || python3 bench/make_large_docx.py "$DOCX"
bash scripts/build docx_convert >/dev/null

# Prints "elapsed cpu peak_kb" of one run of the command.
measure() {
  /usr/bin/time -f "%e %U %S %M" -o "$WORK/t" "$@" >/dev/null 2>&1
  awk '{ printf "%.3f %.3f %d\n", $1, $2 + $3, $4 }' "$WORK/t"
}

# Median of each column over the runs.
median() {
  sort -n -k"$1" "$WORK/$2" | awk -v c="$1" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

: >"$WORK/ours"
: >"$WORK/pandoc"
mkdir -p "$WORK/out"
for _ in $(seq "$RUNS"); do
  measure build/bin/docx_convert "$DOCX" "$WORK/out/tolvane.md" >>"$WORK/ours"
  measure pandoc -f docx -t gfm "$DOCX" -o "$WORK/pandoc.md" >>"$WORK/pandoc"
done
[ -s "$WORK/out/tolvane.md" ] || { echo "la conversión no produjo texto" >&2; exit 1; }

for who in ours pandoc; do
  printf '%-7s elapsed %6ss  cpu %6ss  peak %7s KB\n' "$who" "$(median 1 $who)" "$(median 2 $who)" "$(median 3 $who)"
done
awk -v a="$(median 1 pandoc)" -v b="$(median 1 ours)" -v c="$(median 2 pandoc)" -v d="$(median 2 ours)" \
  'BEGIN { printf "pandoc / tolvane: %.1fx elapsed, %.1fx cpu\n", a / b, c / d }'
