#!/usr/bin/python3
"""Whole-process speed and peak memory of the spreadsheet converter.

Generates (once) a workbook of 200,000 rows x 12 columns written the way
Excel writes one (shared strings, styled dates, numbers, gaps), converts it
with build/bin/xlsx_convert (the converter and the file write alone) and,
when it can convert files, with build/bin/tolvane-convert (the whole
pipeline: routing, autolink, cleaner, warning comments, atomic write), and
reads the same file with python3-openpyxl in read-only mode, iterating
every row of every sheet without output.

Each program runs RUNS times (3 unless the environment says otherwise), the
three taking turns so that a machine whose speed drifts affects them alike;
the medians are printed, and the ratios between them.

Usage: python3 bench/xlsx_speed.py [rows]   (openpyxl is looked for in this
interpreter, then in Debian's /usr/bin/python3, which has it through
python3-openpyxl; the comparison is skipped when neither has it.)
"""
import os
import random
import resource
import subprocess
import sys
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
WORK = os.path.join(BUILD, "bench-xlsx")
ROWS = int(sys.argv[1]) if len(sys.argv) > 1 else 200_000
RUNS = int(os.environ.get("RUNS", "3"))
COLS = 12
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def col(c):
    return "ABCDEFGHIJKL"[c]


def generate(path):
    rng = random.Random(42)
    words = ["max_retry_count", "N/A", "válvula", "Code_Table 22", "presión", "OK", "temperatura de salida",
             "sensor_03", "Ñandú", "x|y", "C:\\datos", "parámetro de control de lazo"]
    strings = {}
    order = []

    def sid(s):
        if s not in strings:
            strings[s] = len(order)
            order.append(s)
        return strings[s]

    rows = []
    for r in range(1, ROWS + 1):
        cells = []
        for c in range(COLS):
            ref = f"{col(c)}{r}"
            kind = c % 6
            if rng.random() < 0.1:
                continue  # an empty cell
            if r == 1:
                cells.append(f'<c r="{ref}" t="s"><v>{sid("Columna " + str(c + 1))}</v></c>')
            elif kind == 0:
                cells.append(f'<c r="{ref}" t="s"><v>{sid(rng.choice(words) + " " + str(rng.randrange(5000)))}</v></c>')
            elif kind == 1:
                cells.append(f'<c r="{ref}"><v>{rng.randrange(-100000, 1000000)}</v></c>')
            elif kind == 2:
                cells.append(f'<c r="{ref}"><v>{rng.uniform(-1000, 1000)!r}</v></c>')
            elif kind == 3:
                cells.append(f'<c r="{ref}" s="1"><v>{rng.randrange(30000, 47000)}</v></c>')
            elif kind == 4:
                cells.append(f'<c r="{ref}" s="2"><v>{rng.randrange(30000, 47000) + rng.randrange(86400) / 86400!r}</v></c>')
            else:
                cells.append(f'<c r="{ref}" t="s"><v>{sid(rng.choice(words))}</v></c>')
        rows.append(f'<row r="{r}" spans="1:{COLS}">' + "".join(cells) + "</row>")
    sheet = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="{MAIN}" '
             f'xmlns:r="{REL}"><dimension ref="A1:L{ROWS}"/><sheetData>' + "".join(rows) +
             "</sheetData></worksheet>")
    sst = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="{MAIN}" count="{len(order)}" '
           f'uniqueCount="{len(order)}">' +
           "".join("<si><t>" + s.replace("&", "&amp;").replace("<", "&lt;") + "</t></si>" for s in order) + "</sst>")
    styles = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<styleSheet xmlns="{MAIN}">'
              '<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd\\ hh:mm:ss"/></numFmts>'
              '<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/>'
              '<xf numFmtId="164" applyNumberFormat="1"/></cellXfs></styleSheet>')
    workbook = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<workbook xmlns="{MAIN}" '
                f'xmlns:r="{REL}"><sheets><sheet name="Datos" sheetId="1" r:id="rId1"/></sheets></workbook>')
    wb_rels = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="{PKG}">'
               f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
               f'<Relationship Id="rId2" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/>'
               f'<Relationship Id="rId3" Type="{REL}/styles" Target="styles.xml"/></Relationships>')
    rels = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="{PKG}">'
            f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
             '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
             '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
             '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
             '</Types>')
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", types)
        z.writestr("_rels/.rels", rels)
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", wb_rels)
        z.writestr("xl/styles.xml", styles)
        z.writestr("xl/sharedStrings.xml", sst)
        z.writestr("xl/worksheets/sheet1.xml", sheet)
    os.replace(tmp, path)


def run_measured(argv):
    """Wall time, CPU time and peak resident memory (bytes) of a process,
    through GNU time: the resource figures of a child started from Python
    would carry this script's own memory over from the fork."""
    report = os.path.join(WORK, "time.txt")
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", report] + argv, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    user, system, kib = open(report).read().split()[-3:]
    return elapsed, float(user) + float(system), int(kib) * 1024


OPENPYXL_READ = """
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        pass
wb.close()
"""


def openpyxl_python():
    """An interpreter that can import openpyxl, or None."""
    for python in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(python) and subprocess.run([python, "-c", "import openpyxl"],
                                                     capture_output=True).returncode == 0:
            return python
    return None


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    os.makedirs(WORK, exist_ok=True)
    book = os.path.join(WORK, f"libro_{ROWS}.xlsx")
    if not os.path.exists(book):
        print(f"generando {book} ...", flush=True)
        generate(book)
    runs = [("conversor solo (xlsx_convert)", [os.path.join(BUILD, "bin", "xlsx_convert"), book,
                                                os.path.join(WORK, "salida.md")],
             os.path.join(WORK, "salida.md"))]
    cli = os.path.join(BUILD, "bin", "tolvane-convert")
    if os.path.exists(cli) and "-o CARPETA" in subprocess.run([cli, "--help"], capture_output=True,
                                                              text=True).stdout:
        out_dir = os.path.join(WORK, "cli")
        runs.append(("proceso completo (tolvane-convert)", [cli, "-y", "-o", out_dir, book],
                     os.path.join(out_dir, os.path.splitext(os.path.basename(book))[0] + ".md")))
    print(f"libro: {os.path.getsize(book):,} bytes; mediana de {RUNS} ejecuciones alternadas")
    python = openpyxl_python()
    if python is None:
        print("python3-openpyxl no está instalado: sin comparación")
    else:
        runs.append(("openpyxl (solo lectura, sin salida)",
                     [python, "-W", "ignore", "-c", OPENPYXL_READ, book], None))
    figures = {name: [] for name, _, _ in runs}
    for _ in range(RUNS):
        for name, argv, _ in runs:
            figures[name].append(run_measured(argv))
    results = []
    for name, _, out in runs:
        t = median(f[0] for f in figures[name])
        cpu = median(f[1] for f in figures[name])
        peak = median(f[2] for f in figures[name])
        line = f"{name}: {t:.3f} s ({cpu:.2f} s de CPU), memoria máxima {peak / 2**20:.1f} MiB"
        if out is not None:
            md = os.path.getsize(out)
            line += f", Markdown {md:,} bytes ({peak / md:.2f} × el Markdown; objetivo < 3)"
            results.append((name, t, cpu))
        else:
            t_ref, cpu_ref = t, cpu
        print(line)
    if python is None:
        return
    for name, t, cpu in results:
        print(f"  {name}: {t_ref / t:.1f} veces más rápido en tiempo real, {cpu_ref / cpu:.1f} en CPU "
              f"(objetivo ≥ 30)")


if __name__ == "__main__":
    main()
