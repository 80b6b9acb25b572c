#!/usr/bin/env python3
"""How well the PDF extractor forms words, beside pdftotext (poppler-utils).

For every PDF of a folder (by default the shared corpus beside the project)
it compares the words the layout sees (tolvane-convert --pdf-model) with the
words of `pdftotext -layout`, and reports per file and overall:

  glued  our words that are two or more pdftotext words run together
         (share of our words);
  split  pdftotext words that are two or more of our neighbouring words of
         one font name and size (share of pdftotext words);
  font   the same where the pieces differ in font name or size, which the
         layout keeps apart on purpose (share of pdftotext words);
  fffd   U+FFFD replacement characters in our words and in pdftotext's;
  order  for the files named with --columns (two-column pages): the share
         of pdftotext's plain reading-order words (without -layout) that
         our Markdown keeps in order (longest common subsequence), our
         pieces of one word in several fonts joined again first.

Usage: python3 bench/pdf_words_vs_pdftotext.py [--bin BUILD/bin/tolvane-convert]
           [--dir FOLDER] [--columns NAME ...]
"""
import argparse
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TWO_COLUMN = ["federal-register-2020-17221", "multicolumn", "testJournalParser",
              "issue-982-example"]


def run(args):
    try:
        out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             timeout=300, check=False).stdout
    except subprocess.TimeoutExpired:
        return None
    return out.decode("utf-8", "replace")


def our_words(binary, pdf):
    text = run([binary, "--pdf-model", pdf])
    if not text:
        return None
    try:
        model = json.loads(text)
    except ValueError:
        return None
    return [(w["text"], w.get("fontname", ""), w.get("size", 0))
            for p in model["pages"] for w in p.get("words", [])]


def glued(token, vocab, longest):
    """True when the token is two or more vocabulary words run together."""
    n = len(token)
    # pieces[i]: the fewest pieces that make token[:i], 0 when none do.
    pieces = [0] * (n + 1)
    reach = [False] * (n + 1)
    reach[0] = True
    for i in range(1, n + 1):
        for j in range(max(0, i - longest), i):
            if reach[j] and token[j:i] in vocab:
                if not reach[i] or pieces[j] + 1 < pieces[i]:
                    pieces[i] = pieces[j] + 1
                reach[i] = True
    return reach[n] and pieces[n] >= 2


def word_counts(words, theirs):
    """Glued, split, and split where the font name or size changes (which
    the layout requires: a word has one font and one size)."""
    ours = [w[0] for w in words]
    vocab = set(theirs)
    longest = max((len(w) for w in vocab), default=1)
    ours_set = set(ours)
    n_glued = sum(1 for t in ours if t not in vocab and len(t) < 200 and glued(t, vocab, longest))
    # Concatenations of 2 to 12 neighbouring words of ours.
    joined = {}
    for k in range(2, 13):
        for i in range(len(ours) - k + 1):
            key = "".join(ours[i:i + k])
            one_font = len({(w[1], w[2]) for w in words[i:i + k]}) == 1
            joined[key] = joined.get(key, False) or one_font
    n_split = n_font = 0
    for w in theirs:
        if w not in ours_set and w in joined:
            if joined[w]:
                n_split += 1
            else:
                n_font += 1
    return n_glued, n_split, n_font


MARKS = re.compile(r"[*`\\#|]|^- ")


def md_words(text):
    words = []
    for line in text.splitlines():
        if line.startswith("<!--"):
            continue
        line = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", line)
        line = re.sub(r"<(https?://[^>]*|[^>@ ]+@[^> ]+)>", r"\1", line)
        for w in line.split():
            w = MARKS.sub("", w)
            if w:
                words.append(w)
    return words


def rejoin(words, vocab):
    """Our words with the pieces of a word that the layout keeps apart at a
    change of font or size (small capitals, a superscript, a Greek letter
    from a symbol font) joined again where pdftotext has them whole, so that
    reading order is measured on the words rather than on those pieces."""
    out = []
    i = 0
    while i < len(words):
        if words[i] not in vocab:
            for k in (4, 3, 2):
                joined = "".join(words[i:i + k])
                if i + k <= len(words) and joined in vocab:
                    out.append(joined)
                    i += k
                    break
            else:
                out.append(words[i])
                i += 1
        else:
            out.append(words[i])
            i += 1
    return out


def lcs(a, b):
    """Length of the longest common subsequence, bit-parallel over b."""
    masks = {}
    for i, w in enumerate(b):
        masks[w] = masks.get(w, 0) | (1 << i)
    row = 0
    for w in a:
        m = masks.get(w)
        if m is None:
            continue
        x = m | row
        row = x & ((x - ((row << 1) | 1)) ^ x)
    return bin(row).count("1")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "bin", "tolvane-convert"))
    ap.add_argument("--dir", default=None)
    ap.add_argument("--columns", nargs="*", default=TWO_COLUMN)
    args = ap.parse_args()
    folder = args.dir
    if folder is None:
        for cand in ("../shared/corpus/pdf", "../../shared/corpus/pdf"):
            if os.path.isdir(os.path.join(ROOT, cand)):
                folder = os.path.join(ROOT, cand)
                break
    if folder is None:
        sys.exit("no PDF folder: give --dir")

    totals = dict(ours=0, theirs=0, glued=0, split=0, font=0, fffd=0, fffd_p2t=0)
    print("%-40s %7s %7s %7s %7s %7s %6s %6s %7s" %
          ("file", "words", "p2t", "glued%", "split%", "font%", "fffd", "p2t", "order%"))
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".pdf"):
            continue
        pdf = os.path.join(folder, name)
        ours = our_words(args.bin, pdf)
        layout = run(["pdftotext", "-layout", pdf, "-"])
        if ours is None or layout is None:
            continue
        theirs = layout.split()
        if not ours and not theirs:
            continue
        g, s, fs = word_counts(ours, theirs)
        f_ours = sum(w[0].count("\ufffd") for w in ours)
        f_theirs = layout.count("\ufffd")
        order = ""
        stem = name[:-4]
        if stem in args.columns:
            plain = (run(["pdftotext", pdf, "-"]) or "").split()
            md = md_words(run([args.bin, "--pdf-markdown", pdf]) or "")
            if plain:
                order = "%.1f" % (100.0 * lcs(rejoin(md, set(plain)), plain) / len(plain))
        print("%-40s %7d %7d %7.2f %7.2f %7.2f %6d %6d %7s" %
              (name[:40], len(ours), len(theirs), 100.0 * g / max(1, len(ours)),
               100.0 * s / max(1, len(theirs)), 100.0 * fs / max(1, len(theirs)),
               f_ours, f_theirs, order))
        totals["ours"] += len(ours)
        totals["theirs"] += len(theirs)
        totals["glued"] += g
        totals["split"] += s
        totals["font"] += fs
        totals["fffd"] += f_ours
        totals["fffd_p2t"] += f_theirs
    print("%-40s %7d %7d %7.2f %7.2f %7.2f %6d %6d" %
          ("overall", totals["ours"], totals["theirs"],
           100.0 * totals["glued"] / max(1, totals["ours"]),
           100.0 * totals["split"] / max(1, totals["theirs"]),
           100.0 * totals["font"] / max(1, totals["theirs"]),
           totals["fffd"], totals["fffd_p2t"]))


if __name__ == "__main__":
    main()
