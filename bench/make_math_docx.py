#!/usr/bin/env python3
"""Writes a .docx full of equations, for timing the Word converter on math.

The equations are written the way Word's equation editor writes them: every
run of math with its Cambria Math font and control properties, function
names upright, fractions, scripts, radicals, sums and integrals, growing
delimiters, matrices and equation arrays. Two of every three stand in a
paragraph of their own (display math); the others sit inside a sentence.

With --letters N it writes instead one paragraph of text around one
equation made of a single run of N letters, which must convert in time that
grows with N, not with its square.

Usage: make_math_docx.py OUTPUT.docx [EQUATIONS]   (default 1000)
       make_math_docx.py OUTPUT.docx --letters N
"""
import random
import sys
import zipfile

NS = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
      'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')

FONT = '<w:rPr><w:rFonts w:ascii="Cambria Math" w:hAnsi="Cambria Math"/></w:rPr>'
CTRL = f'<m:ctrlPr>{FONT.replace("<w:rPr>", "<w:rPr><w:i/>")}</m:ctrlPr>'


def r(text, upright=False):
    rpr = '<m:rPr><m:sty m:val="p"/></m:rPr>' if upright else ""
    return f'<m:r>{rpr}{FONT}<m:t>{text}</m:t></m:r>'


def el(name, inner, props=""):
    return f'<m:{name}><m:{name}Pr>{props}{CTRL}</m:{name}Pr>{inner}</m:{name}>'


def arg(name, inner):
    return f'<m:{name}>{inner}</m:{name}>'


def frac(num, den):
    return el("f", arg("num", num) + arg("den", den))


def sub(base, s):
    return el("sSub", arg("e", base) + arg("sub", s))


def sup(base, s):
    return el("sSup", arg("e", base) + arg("sup", s))


def rad(inner):
    return el("rad", arg("deg", "") + arg("e", inner), '<m:degHide m:val="1"/>')


def nary(chr_, low, high, inner):
    return el("nary", arg("sub", low) + arg("sup", high) + arg("e", inner),
              f'<m:chr m:val="{chr_}"/><m:limLoc m:val="undOvr"/>')


def paren(inner):
    return el("d", arg("e", inner))


def func(name, inner):
    return el("func", arg("fName", r(name, True)) + arg("e", inner))


def matrix(rows):
    return el("m", "".join("<m:mr>" + "".join(arg("e", c) for c in row) + "</m:mr>" for row in rows))


def equation(rnd, k):
    v = rnd.choice("xyzt")
    kinds = [
        lambda: sub(r("e"), r("x")) + r("=e") + func("cos", r("ω")),
        lambda: sub(r("i"), r("x")) + r("=") + func("tan", paren(el("f", arg("num", r("i")) + arg("den", r("2")),
                                                                    '<m:type m:val="lin"/>'))) + func("cos", r("Ω")),
        lambda: nary("∑", r("k=1"), r("n"), rad(frac(r("1"), sup(r("k"), r("2"))))) + r("≤∞"),
        lambda: nary("∫", r("0"), r("∞"), sup(r("e"), r("-") + sup(r(v), r("2"))) + r(f"d{v}")) + r("=") +
        frac(rad(r("π")), r("2")),
        lambda: r("A=") + paren(matrix([[r("a"), r("b")], [r("c"), r("d")]])),
        lambda: r(f"f({v})=") + el("d", arg("e", el("eqArr", arg("e", r(f"1&amp;{v}&gt;0")) +
                                                     arg("e", r("0&amp;otherwise")))),
                                   '<m:begChr m:val="{"/><m:endChr m:val=""/>'),
        lambda: el("acc", arg("e", r(v))) + r("+") + el("bar", arg("e", r("AB")), '<m:pos m:val="top"/>') +
        r(f"={k}α+β"),
    ]
    return "<m:oMath>" + kinds[k % len(kinds)]() + "</m:oMath>"


def text_run(text):
    return f'<w:r><w:t xml:space="preserve">{text}</w:t></w:r>'


def main():
    out = sys.argv[1]
    body = []
    if len(sys.argv) > 3 and sys.argv[2] == "--letters":
        letters = "".join(random.Random(7).choice("abcdxyz") for _ in range(int(sys.argv[3])))
        body.append("<w:p>" + text_run("Antes ") + "<m:oMath>" + r(letters) + "</m:oMath>" +
                    text_run(" después.") + "</w:p>")
        write(out, body)
        return
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    rnd = random.Random(11)
    for k in range(count):
        if k % 3 == 2:
            body.append("<w:p>" + text_run(f"En la órbita {k}, ") + equation(rnd, k) +
                        text_run(" es la posición del satélite.") + "</w:p>")
        else:
            body.append(f"<w:p><m:oMathPara>{equation(rnd, k)}</m:oMathPara></w:p>")
    write(out, body)


def write(out, body):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
                   'Target="word/document.xml"/></Relationships>')
        z.writestr("word/document.xml", f'<w:document {NS}><w:body>{"".join(body)}</w:body></w:document>')


if __name__ == "__main__":
    main()
