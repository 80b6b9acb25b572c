#!/usr/bin/env bash
# Whole-process time and peak memory of tolvane-convert against Debian's
# pandoc (-t gfm) on the same HTML page and the same EPUB book, one run
# each; then the peak memory of our conversion of a large page against its
# size (the aim: below five times).
# Usage: bash bench/html_vs_pandoc.sh [PAGE_MB] [LARGE_MB]   (defaults 5 and 50)
# pandoc is only needed here, so it is not in scripts/install-deps:
#   apt-get install pandoc time
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in /usr/bin/pandoc /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "falta $tool (apt-get install pandoc time)" >&2; exit 1; }
done
PAGE_MB="${1:-5}"
LARGE_MB="${2:-50}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
bash scripts/build tolvane-convert >/dev/null
TOOL=build/bin/tolvane-convert

python3 bench/make_large_html.py "$WORK/page.html" "$PAGE_MB"
# A book of twenty chapters cut from a page of the same kind, with a picture.
python3 bench/make_large_html.py "$WORK/book-source.html" "$PAGE_MB"
python3 - "$WORK/book-source.html" "$WORK/book.epub" <<'PY'
import sys, zipfile
src, out = sys.argv[1], sys.argv[2]
body = open(src, encoding="utf-8").read().split("<body>", 1)[1].rsplit("</body>", 1)[0]
sections = body.split('<div class="section">')
n = 20
size = (len(sections) + n - 1) // n
chapters = ['<div class="section">'.join(sections[i:i + size]) for i in range(0, len(sections), size)]
png = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082")
with zipfile.ZipFile(out, "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
    z.writestr("META-INF/container.xml",
               '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
               '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
               '</rootfiles></container>')
    items = "".join(f'<item id="c{i}" href="c{i}.xhtml" media-type="application/xhtml+xml"/>'
                    for i in range(len(chapters)))
    spine = "".join(f'<itemref idref="c{i}"/>' for i in range(len(chapters)))
    z.writestr("OEBPS/content.opf",
               '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" '
               'unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
               '<dc:identifier id="id">urn:uuid:bench</dc:identifier><dc:title>Manual</dc:title>'
               '<dc:language>es</dc:language></metadata><manifest>' + items +
               '<item id="img" href="logo.png" media-type="image/png"/></manifest><spine>' + spine +
               '</spine></package>')
    for i, c in enumerate(chapters):
        z.writestr(f"OEBPS/c{i}.xhtml",
                   '<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml">'
                   f'<head><title>Capítulo {i}</title></head><body><h1>Capítulo {i}</h1>'
                   '<p><img src="logo.png" alt="logo"/></p>' + c + "</body></html>")
    z.writestr("OEBPS/logo.png", png)
PY
python3 bench/make_large_html.py "$WORK/large.html" "$LARGE_MB"

# Prints "elapsed peak_kb" of one run of the command.
measure() {
  /usr/bin/time -f "%e %M" -o "$WORK/t" "$@" >/dev/null 2>&1 || { echo "falló: $*" >&2; exit 1; }
  cat "$WORK/t"
}

compare() {
  local file="$1" from="$2"
  local mb ours theirs
  mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1048576 }')
  read -r ours_s ours_kb <<<"$(measure "$TOOL" -y -o "$WORK/out" "$file")"
  read -r pandoc_s pandoc_kb <<<"$(measure /usr/bin/pandoc -f "$from" -t gfm "$file" -o "$WORK/pandoc.md")"
  awk -v f="$(basename "$file")" -v mb="$mb" -v a="$ours_s" -v b="$ours_kb" -v c="$pandoc_s" -v d="$pandoc_kb" 'BEGIN {
    printf "%-10s %6s MB  tolvane %7.2f s %7.1f MB   pandoc %7.2f s %7.1f MB   %.1fx faster\n",
           f, mb, a, b / 1024, c, d / 1024, (a > 0 ? c / a : 0)
  }'
}

compare "$WORK/page.html" html
compare "$WORK/book.epub" epub
read -r large_s large_kb <<<"$(measure "$TOOL" -y -o "$WORK/out" "$WORK/large.html")"
awk -v s="$large_s" -v k="$large_kb" -v b="$(stat -c %s "$WORK/large.html")" 'BEGIN {
  printf "large.html %6.1f MB  tolvane %7.2f s  peak %7.1f MB = %.2fx the page (aim: below 5x)\n",
         b / 1048576, s, k / 1024, k * 1024 / b
}'
