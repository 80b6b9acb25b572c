#!/usr/bin/python3
"""Whole-process speed and peak memory of tolvane-convert converting many
files one at a time (-j 1) against several at once (-j 2, or -j N).

Takes every file that a run of tolvane-convert would convert in a folder of
real documents (the first argument, CORPUS, or ../shared/corpus), copies
them into a scratch folder keeping their subfolders, and, while there are
fewer than FILES of them (200), copies them again in the same order under
distinct names ("name-copia2.ext"), so that the mix stays the corpus's own.
Nothing that converts is left out: scanned pages, old Office files through
LibreOffice, pictures read by OCR all count.

Each setting converts the whole folder RUNS times (3), the settings taking
turns (1, N, N, 1, 1, N) so that a machine whose speed drifts affects them
alike. Printed: the median wall time of each, the ratio, and the peak
resident memory of the process and of everything it started (ru_maxrss of
the waited-for child, LibreOffice included), with the load average before
and after, since on a shared machine the figures move with it.

Usage: python3 bench/jobs_speed.py [CORPUS] [N]
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
PROGRAM = os.path.join(BUILD, "bin", "tolvane-convert")

def default_corpus():
    """The shared folder of real documents beside the checkout (../shared/corpus), or one level higher for a
    worktree."""
    for up in (("..",), ("..", "..")):
        candidate = os.path.normpath(os.path.join(ROOT, *up, "shared", "corpus"))
        if os.path.isdir(candidate):
            return candidate
    sys.exit("no corpus found: give its folder as the first argument")


CORPUS = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("CORPUS") or default_corpus()
JOBS = int(sys.argv[2]) if len(sys.argv) > 2 else 2
FILES = int(os.environ.get("FILES", "200"))
RUNS = int(os.environ.get("RUNS", "3"))


def queue_of(folder):
    """The files a run would convert, in queue order (tolvane-convert --list)."""
    listed = subprocess.run([PROGRAM, "--list", folder], check=True, capture_output=True, text=True).stdout
    return [line.split("\t", 1)[1] for line in listed.splitlines()]


def prepare(work):
    corpus = os.path.abspath(CORPUS)
    sources = queue_of(corpus)
    if not sources:
        sys.exit("nothing to convert in " + corpus)
    docs = os.path.join(work, "docs")
    copied = 0
    round_ = 1
    while copied < FILES:
        for src in sources:
            if copied == FILES and round_ > 1:
                break
            rel = os.path.relpath(src, corpus)
            if round_ > 1:
                stem, ext = os.path.splitext(rel)
                rel = "%s-copia%d%s" % (stem, round_, ext)
            dest = os.path.join(docs, rel)
            os.makedirs(os.path.dirname(dest), exist_ok=True)
            shutil.copyfile(src, dest)
            copied += 1
        round_ += 1
    return docs, copied


def one_run(docs, out, jobs):
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen([PROGRAM, "-y", "-j", str(jobs), "-o", out, docs], stdout=null, stderr=null)
        _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):  # 1: some files of the corpus fail, as they should
        sys.exit("tolvane-convert -j %d ended with %d" % (jobs, code))
    return seconds, usage.ru_maxrss


def main():
    if not os.access(PROGRAM, os.X_OK):
        sys.exit("build tolvane-convert first: " + PROGRAM)
    with tempfile.TemporaryDirectory(prefix="tolvane-jobs-bench-") as work:
        docs, count = prepare(work)
        out = os.path.join(work, "out")
        load_before = os.getloadavg()
        times = {1: [], JOBS: []}
        peaks = {1: 0, JOBS: 0}
        order = []
        for k in range(RUNS):
            order += [1, JOBS] if k % 2 == 0 else [JOBS, 1]
        for jobs in order:
            seconds, peak = one_run(docs, out, jobs)
            times[jobs].append(seconds)
            peaks[jobs] = max(peaks[jobs], peak)
            print("  -j %d: %.2f s, peak %.0f MB" % (jobs, seconds, peak / 1024), flush=True)
        load_after = os.getloadavg()
        one = statistics.median(times[1])
        many = statistics.median(times[JOBS])
        print("%d files from %s, %d runs each, %d cores online" % (count, os.path.abspath(CORPUS), RUNS,
                                                                  os.cpu_count()))
        print("load average before: %.2f %.2f %.2f, after: %.2f %.2f %.2f" % (load_before + load_after))
        print("-j 1: median %.2f s, peak memory %.0f MB" % (one, peaks[1] / 1024))
        print("-j %d: median %.2f s, peak memory %.0f MB" % (JOBS, many, peaks[JOBS] / 1024))
        print("speed-up -j %d over -j 1: %.2fx (aim: 1.7x on two idle cores)" % (JOBS, one / many))


if __name__ == "__main__":
    main()
