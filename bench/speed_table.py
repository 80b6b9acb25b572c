#!/usr/bin/python3
"""The speed table: each whole-process figure we keep an aim for, ours and
the reference side by side in one run, as a Markdown table.

Each row runs ours and the reference in turn (ours, reference, ours, ...),
RUNS times each after one warm-up, and gives the medians: wall time with the
processor time (user + system) in brackets, and the largest resident memory
of ours (which cannot read below this script's own size, about 10 MB: a
child's peak starts from its parent's size when it is started). On a shared machine the wall time of a short process is mostly
waiting for a processor, so each ratio is given for both. The ratio is
written the way its aim is: how many times faster ours is (workbook, Word),
or ours over the reference (PDF, start-up). Rows whose file or reference
tool is missing say so.

The PDF rows are the long document and every PDF of the corpus with more
than one page, each beside `pdftotext -layout`.

Usage: /usr/bin/python3 bench/speed_table.py [RUNS]   (default 5)
  BIG_PDF=file.pdf   the long PDF row (otherwise a 311-page document made
                     by build/bin/pdf_sample)
  ONLY_PDF=1         prints the PDF rows alone
  SKIP_WORKBOOK=1    leaves out the workbook row, the slowest (openpyxl
                     takes about 20 s a run)
The shared corpus is looked for beside the project (../shared/corpus or
../../shared/corpus); python3-openpyxl and pandoc are the references of the
workbook and Word rows.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
TOOL = os.path.join(BUILD, "bin", "tolvane-convert")
RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 5


def corpus(*parts):
    for base in ("../shared/corpus", "../../shared/corpus"):
        path = os.path.join(ROOT, base, *parts)
        if os.path.exists(path):
            return path
    return None


def once(argv):
    """Wall seconds, processor seconds and peak resident bytes of one run.
    The last two come from the kernel's account of the child itself
    (wait4), so they hold for short processes too."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


def measure(ours, reference):
    """Medians of (wall, cpu, peak) of ours and of the reference, run in
    turn."""
    a, b = [], []
    for i in range(RUNS + 1):
        got = once(ours)
        if i > 0:
            a.append(got)
        if reference:
            got = once(reference)
            if i > 0:
                b.append(got)

    def med(runs):
        return tuple(statistics.median(r[k] for r in runs) for k in range(3)) if runs else None

    return med(a), med(b)


def seconds(t):
    return f"{t * 1000:.0f} ms" if t < 1 else f"{t:.2f} s"


def timing(m):
    return f"{seconds(m[0])} ({seconds(m[1])})"


def faster(a, b):
    """How many times faster ours (a) is than the reference (b)."""
    return f"{b[0] / a[0]:.1f}× ({b[1] / a[1]:.1f}×)"


def over(a, b):
    """Ours (a) over the reference (b)."""
    return f"{a[0] / b[0]:.2f} ({a[1] / b[1]:.2f})"


def mib(b):
    return f"{b / 2**20:.0f} MB"


def row(work, ours, reference, ratio, aim):
    print(f"| {work} | {ours} | {reference} | {ratio} | {aim} |", flush=True)


def convert(src, out):
    return [TOOL, "-y", "-o", out, src]


def main():
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "build"), "tolvane-convert", "pdf_sample"],
                   check=True, stdout=subprocess.DEVNULL)
    work = tempfile.mkdtemp()
    try:
        print(f"Medians of {RUNS} runs each, in turn, whole process: wall (processor).\n")
        print("| work | ours | reference | ratio | aim |")
        print("|---|---|---|---|---|")
        if os.environ.get("ONLY_PDF"):
            pdf_rows(work)
            return
        workbook_row(work)
        pdf_rows(work)
        startup_rows(work)
        docx_row(work)
    finally:
        shutil.rmtree(work)


def workbook_row(work):
    name = "200,000 × 12 workbook (`bench/xlsx_speed.py`)"
    if os.environ.get("SKIP_WORKBOOK"):
        row(name, "—", "left out (SKIP_WORKBOOK)", "—", "≥ 30×, peak < 3× the Markdown")
        return
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    argv, sys.argv = sys.argv, sys.argv[:1]
    import xlsx_speed  # the same workbook as its own benchmark
    sys.argv = argv
    os.makedirs(xlsx_speed.WORK, exist_ok=True)
    book = os.path.join(xlsx_speed.WORK, f"libro_{xlsx_speed.ROWS}.xlsx")
    if not os.path.exists(book):
        # In a process of its own: a child's peak memory starts from this
        # process's size when it is started, which must stay small.
        subprocess.run([sys.executable, "-c", "import sys, xlsx_speed; xlsx_speed.generate(sys.stdin.readline().strip())"],
                       input=book + "\n", text=True, check=True, cwd=os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(work, "libro")
    has_openpyxl = subprocess.run(["/usr/bin/python3", "-c", "import openpyxl"],
                                  stderr=subprocess.DEVNULL).returncode == 0
    reference = ["/usr/bin/python3", "-W", "ignore", "-c", xlsx_speed.OPENPYXL_READ, book] if has_openpyxl else None
    a, b = measure(convert(book, out), reference)
    md = os.path.getsize(os.path.join(out, os.path.splitext(os.path.basename(book))[0] + ".md"))
    ours = f"{timing(a)}, {mib(a[2])} ({a[2] / md:.1f}× the Markdown)"
    if b is None:
        row(name, ours, "python3-openpyxl missing", "—", "≥ 30×, peak < 3× the Markdown")
    else:
        row(name, ours, f"openpyxl read-only iteration {timing(b)}", faster(a, b),
            "≥ 30×, peak < 3× the Markdown")


def pdf_rows(work):
    big = os.environ.get("BIG_PDF")
    if big:
        big_name = f"`{os.path.basename(big)}`"
    else:
        big = os.path.join(work, "documento-311.pdf")
        subprocess.run([os.path.join(BUILD, "bin", "pdf_sample"), big, "311"], check=True,
                       stdout=subprocess.DEVNULL)
        big_name = "311-page document (`pdf_sample`)"
    files = [(big_name, big, page_count(big), "keep ≤ 1.0")]
    folder = corpus("pdf")
    if folder is None:
        row("corpus PDFs of more than one page", "—", "corpus not found", "—", "≤ 1.0")
    else:
        # Every PDF of the corpus with more than one page that pdfinfo can
        # read (the locked and broken ones are left out).
        for f in sorted(os.listdir(folder), key=str.lower):
            path = os.path.join(folder, f)
            count = page_count(path) if f.lower().endswith(".pdf") else None
            if count is not None and count > 1:
                files.append((f"`{f}`", path, count, "≤ 1.0"))
    for name, path, count, aim in files:
        a, b = measure(convert(path, os.path.join(work, "pdf")),
                       ["pdftotext", "-layout", path, os.path.join(work, "pdftotext.txt")])
        row(f"{name} ({count} p.)", timing(a), f"`pdftotext -layout` {timing(b)}", over(a, b), aim)


def page_count(path):
    """The page count pdfinfo gives, or None when it cannot read the file."""
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True)
    if info.returncode != 0:
        return None
    return next((int(l.split()[1]) for l in info.stdout.splitlines() if l.startswith("Pages:")), None)


def startup_rows(work):
    a, b = measure([TOOL, "--version"], ["pdftotext", "-v"])
    row("`tolvane-convert --version`", f"{timing(a)}, {mib(a[2])}", f"`pdftotext -v` {timing(b)}", over(a, b),
        "≤ 1.5")
    one = os.path.join(work, "una-linea.txt")
    with open(one, "w", encoding="utf-8") as f:
        f.write("Una sola línea de texto.\n")
    a, _ = measure(convert(one, os.path.join(work, "txt")), None)
    row("one one-line .txt converted", timing(a), "—", "—", "≤ 25 ms")


def docx_row(work):
    name = "300-chapter .docx (`bench/make_large_docx.py`)"
    docx = os.path.join(work, "manual.docx")
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_large_docx.py"), docx, "300"], check=True,
                   stdout=subprocess.DEVNULL)
    pandoc = shutil.which("pandoc")
    reference = [pandoc, "-t", "gfm", "-o", os.path.join(work, "pandoc.md"), docx] if pandoc else None
    a, b = measure(convert(docx, os.path.join(work, "docx")), reference)
    if b is None:
        row(name, timing(a), "pandoc missing", "—", "keep ≥ 50×")
    else:
        row(name, timing(a), f"pandoc {timing(b)}", faster(a, b), "keep ≥ 50×")


if __name__ == "__main__":
    main()
