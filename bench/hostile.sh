#!/usr/bin/env bash
# Seconds and peak memory of tolvane-convert on each file of the hostile set
# (made by make_hostile.py unless a folder is given), so the bounds on memory
# and time can be watched: every file should end within 60 s and 1 GiB with a
# result or a clear failure.
# Usage: bash bench/hostile.sh [FOLDER] [--small]
# Each run is held to 2 GiB of address space and 120 s, so a file that
# breaks the bounds cannot take the machine down with it.
set -uo pipefail
cd "$(dirname "$0")/.."
command -v /usr/bin/time >/dev/null || { echo "falta /usr/bin/time (apt-get install time)" >&2; exit 1; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
SET="${1:-}"
if [ -z "$SET" ] || [ "$SET" = --small ]; then
  SET="$WORK/set"
  python3 bench/make_hostile.py "$SET" "$@" >/dev/null
fi
[ -x build/bin/tolvane-convert ] || bash scripts/build tolvane-convert >/dev/null

printf '%-20s %9s %10s %4s  %s\n' archivo segundos "pico KB" rc "última línea del registro"
for f in "$SET"/*; do
  mkdir -p "$WORK/out"
  ( ulimit -v 2097152; /usr/bin/time -f "%e %M" -o "$WORK/t" \
      timeout 120 build/bin/tolvane-convert -y -o "$WORK/out" "$f" >"$WORK/log" 2>/dev/null )
  rc=$?
  read -r secs peak < <(tail -n 1 "$WORK/t" 2>/dev/null) || { secs=?; peak=?; }
  last="$(grep -v '^\s*$' "$WORK/log" | grep -E '❌|⚠|✅|Sin texto' | head -3 | tr '\n' ' ' | cut -c1-110)"
  printf '%-20s %9s %10s %4s  %s\n' "$(basename "$f")" "$secs" "$peak" "$rc" "$last"
  rm -rf "$WORK/out"
done
