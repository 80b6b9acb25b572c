#!/usr/bin/env python3
"""Fingerprint of what the program makes of a folder of real documents.

    corpus_hashes.py record FINGERPRINT [FOLDER] [PROGRAM]
    corpus_hashes.py check  FINGERPRINT [FOLDER] [PROGRAM]

Converts every document under FOLDER (by default ../shared/corpus beside
the project) into a fresh output folder with PROGRAM (by default
build/bin/tolvane-convert) and records one line per output file (its
SHA-256 and its path inside the output folder), the log, the error stream
and the exit status, with the output folder's own name replaced so that two
runs compare. `check` makes the same fingerprint and prints every line that
differs from the recorded one; its exit status is 1 when anything differs.

Meant for changes that must not change any result: record before the first
step, check after every step.
"""
import difflib
import hashlib
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def fingerprint(folder, program):
    with tempfile.TemporaryDirectory(prefix="tolvane-hashes-") as out:
        run = subprocess.run(
            [program, "-y", "-j", "1", "-o", out, "--report", "-", folder],
            capture_output=True, text=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
        lines = [f"exit {run.returncode}"]
        for dirpath, _, names in os.walk(out):
            for name in names:
                path = os.path.join(dirpath, name)
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                lines.append(f"file {digest} {os.path.relpath(path, out)}")
        for line in run.stdout.splitlines():
            # The report's timing is the one field that changes between runs.
            entry = json.loads(line)
            entry.pop("seconds", None)
            lines.append("report " + json.dumps(entry, ensure_ascii=False,
                                                 sort_keys=True).replace(out, "OUT"))
        lines += ["log " + line.replace(out, "OUT") for line in run.stderr.splitlines()]
    files = sorted(l for l in lines if l.startswith("file "))
    return [lines[0]] + files + [l for l in lines[1:] if not l.startswith("file ")]


def main(argv):
    if len(argv) < 3 or argv[1] not in ("record", "check"):
        sys.exit(__doc__)
    folder = argv[3] if len(argv) > 3 else os.path.join(ROOT, "..", "shared", "corpus")
    program = argv[4] if len(argv) > 4 else os.path.join(ROOT, "build", "bin", "tolvane-convert")
    lines = fingerprint(os.path.abspath(folder), os.path.abspath(program))
    if argv[1] == "record":
        with open(argv[2], "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        print(f"{sum(l.startswith('file ') for l in lines)} files recorded in {argv[2]}")
        return 0
    with open(argv[2], encoding="utf-8") as f:
        recorded = f.read().splitlines()
    diff = list(difflib.unified_diff(recorded, lines, "recorded", "now", lineterm="", n=0))
    if not diff:
        print(f"no difference ({sum(l.startswith('file ') for l in lines)} files)")
        return 0
    print("\n".join(diff))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
