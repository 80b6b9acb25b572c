#!/usr/bin/env bash
# Makes the .doc, .ppt and .xls fixtures of the legacy readers' tests from
# the small source documents beside this script, with LibreOffice. Run once
# by hand when a source changes; the results are committed, so the tests
# never need this script.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
profile="-env:UserInstallation=file://$work/perfil"
# No preview picture in the files (it would make the .ppt hundreds of KB),
# and no graphics self-test at start-up.
mkdir -p "$work/perfil/user"
cat > "$work/perfil/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>99.9</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Save/Document"><prop oor:name="GenerateThumbnail" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
XCU
python3 - "$work/punto.png" <<'PY'
import struct, sys, zlib
# A 4x4 red PNG, small enough to read in a test's output.
w = h = 4
raw = b"".join(b"\0" + b"\xff\x00\x00" * w for _ in range(h))
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) \
    + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
b64=$(base64 -w0 "$work/punto.png")
sed "s|@PNG@|$b64|" documento.html > "$work/documento.html"
soffice "$profile" --headless --infilter="HTML (StarWriter)" --convert-to 'doc:MS Word 97' --outdir "$work" "$work/documento.html"
soffice "$profile" --headless --convert-to 'ppt:MS PowerPoint 97' --outdir "$work" presentacion.fodp
soffice "$profile" --headless --convert-to 'xls:MS Excel 97' --outdir "$work" libro.fods
soffice "$profile" --headless --convert-to 'xls:MS Excel 97' --outdir "$work" formulas.fods
soffice "$profile" --headless --convert-to xlsx --outdir "$work" libro.fods
# OpenDocument and RTF, which LibreOffice reads for us the same way.
soffice "$profile" --headless --infilter="HTML (StarWriter)" --convert-to odt --outdir "$work" "$work/documento.html"
soffice "$profile" --headless --infilter="HTML (StarWriter)" --convert-to 'rtf:Rich Text Format' --outdir "$work" "$work/documento.html"
soffice "$profile" --headless --convert-to odp --outdir "$work" presentacion.fodp
soffice "$profile" --headless --convert-to ods --outdir "$work" libro.fods
gcc sin_vista_previa.c -o "$work/sin_vista_previa" $(pkg-config --cflags --libs libgsf-1)
"$work/sin_vista_previa" "$work/presentacion.ppt" "$work/presentacion-sin.ppt" "$(printf '\005SummaryInformation')"
mv "$work/presentacion-sin.ppt" "$work/presentacion.ppt"
cp "$work/documento.doc" "$work/presentacion.ppt" "$work/libro.xls" "$work/libro.xlsx" "$work/formulas.xls" \
  "$work/documento.odt" "$work/documento.rtf" "$work/presentacion.odp" "$work/libro.ods" .
