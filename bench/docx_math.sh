#!/usr/bin/env bash
# Whole-process time of the Word converter on equations: a document of 1,000
# equations (make_math_docx.py), one equation of 400,000 letters in a row
# (which must take well under half a second: letters cost linear time), and
# beside them the 300-section manual (make_large_docx.py), which holds none
# and must convert as fast as before.
# Prints the median wall time of each over the runs.
# Usage: bash bench/docx_math.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-5}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
python3 bench/make_math_docx.py "$WORK/ecuaciones.docx" 1000
python3 bench/make_math_docx.py "$WORK/letras.docx" --letters 400000
python3 bench/make_large_docx.py "$WORK/manual.docx" 300
bash scripts/build docx_convert >/dev/null

# Median wall seconds of converting one file, over the runs.
median_wall() {
  local file="$1" times=()
  TIMEFORMAT=%R
  for _ in $(seq "$RUNS"); do
    times+=("$({ time build/bin/docx_convert "$file" "$WORK/out/salida.md" >/dev/null 2>&1; } 2>&1)")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

mkdir -p "$WORK/out"
printf '1000 ecuaciones   %ss\n' "$(median_wall "$WORK/ecuaciones.docx")"
grep -q '\$\$' "$WORK/out/salida.md" || { echo "las ecuaciones no llegaron a la salida" >&2; exit 1; }
printf '400000 letras     %ss\n' "$(median_wall "$WORK/letras.docx")"
grep -q 'Antes \$' "$WORK/out/salida.md" || { echo "la ecuación larga no llegó a la salida" >&2; exit 1; }
printf 'manual de 300     %ss\n' "$(median_wall "$WORK/manual.docx")"
