#!/usr/bin/python3
"""Whole-process speed of the shard recipe of the README on one machine,
against one run of the whole folder with -j equal to the machine's cores.

Shards pay on several machines, each with its own cores; on one machine
they only add what every run pays at its start (loading the engine,
LibreOffice for old Office files) and lose what one run shares between its
files. This measures that cost, so that the README can say it:

  whole    one run: tolvane-convert -y -j CORES -o OUT DOCS
  recipe   --list, the list cut by key into SHARDS shards (keys dealt in
           turn as they first appear, the list's order kept), and each
           shard converted by one tolvane-convert -y -o OUT --files-from
           SHARD, one shard at a time with -j CORES, as the recipe runs
           them on each machine
  per-core the former recipe: the same shards, CORES of them at once, each
           with -j 1

The folder is the one bench/jobs_speed.py builds (FILES files, 200, of the
corpus of real documents). Each setting runs RUNS times (3), taking turns;
printed: each median wall time and its ratio to the whole run, with the
load average before and after.

Usage: python3 bench/shards_speed.py [CORPUS] [SHARDS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import jobs_speed

PROGRAM = jobs_speed.PROGRAM
SHARDS = int(sys.argv[2]) if len(sys.argv) > 2 else 8
RUNS = jobs_speed.RUNS
CORES = len(os.sched_getaffinity(0))


def cut_shards(docs, out, work):
    """The shard files of the recipe, from the list of the whole folder."""
    listed = subprocess.run([PROGRAM, "--list", "-o", out, docs], check=True, capture_output=True,
                            text=True).stdout
    shard_of = {}
    shards = [[] for _ in range(SHARDS)]
    for line in listed.splitlines():
        key, path = line.split("\t", 1)
        shard = shard_of.setdefault(key, len(shard_of) % SHARDS)
        shards[shard].append(path)
    names = []
    for k, paths in enumerate(shards):
        if paths:
            name = os.path.join(work, "shard-%02d" % k)
            with open(name, "w") as f:
                f.write("".join(p + "\n" for p in paths))
            names.append(name)
    return names


def run_all(commands, at_once):
    """Runs the commands, at most `at_once` together; fails on an exit status other than 0 or 1."""
    waiting = list(commands)
    going = []
    with open(os.devnull, "wb") as null:
        while waiting or going:
            while waiting and len(going) < at_once:
                going.append(subprocess.Popen(waiting.pop(0), stdout=null, stderr=null))
            child = going.pop(0)
            if child.wait() not in (0, 1):  # 1: some files of the corpus fail, as they should
                sys.exit("%s ended with %d" % (" ".join(child.args), child.returncode))


def one_run(setting, docs, out, shards):
    subprocess.run(["rm", "-rf", out], check=True)
    start = time.perf_counter()
    if setting == "whole":
        run_all([[PROGRAM, "-y", "-j", str(CORES), "-o", out, docs]], 1)
    elif setting == "recipe":
        run_all([[PROGRAM, "-y", "-j", str(CORES), "-o", out, "--files-from", s] for s in shards], 1)
    else:
        run_all([[PROGRAM, "-y", "-j", "1", "-o", out, "--files-from", s] for s in shards], CORES)
    return time.perf_counter() - start


def main():
    if not os.access(PROGRAM, os.X_OK):
        sys.exit("build tolvane-convert first: " + PROGRAM)
    with tempfile.TemporaryDirectory(prefix="tolvane-shards-bench-") as work:
        docs, count = jobs_speed.prepare(work)
        out = os.path.join(work, "out")
        shards = cut_shards(docs, out, work)
        settings = ["whole", "recipe", "per-core"]
        times = {s: [] for s in settings}
        load_before = os.getloadavg()
        for k in range(RUNS):
            for setting in settings if k % 2 == 0 else reversed(settings):
                seconds = one_run(setting, docs, out, shards)
                times[setting].append(seconds)
                print("  %s: %.2f s" % (setting, seconds), flush=True)
        load_after = os.getloadavg()
        whole = statistics.median(times["whole"])
        print("%d files in %d shards, %d runs each, %d cores" % (count, len(shards), RUNS, CORES))
        print("load average before: %.2f %.2f %.2f, after: %.2f %.2f %.2f" % (load_before + load_after))
        print("one run, -j %d: median %.2f s" % (CORES, whole))
        for setting in settings[1:]:
            median = statistics.median(times[setting])
            print("%s: median %.2f s, %.2fx the one run" % (setting, median, median / whole))


if __name__ == "__main__":
    main()
