#!/usr/bin/env python3
"""Writes a large HTML page for the HTML benchmark: sections with headings,
paragraphs with inline markup and links, nested lists, tables and code, the
mix of a long technical page. Usage: make_large_html.py OUT.html [MEGABYTES]"""
import random
import sys

out_path = sys.argv[1]
target = int(float(sys.argv[2]) if len(sys.argv) > 2 else 50) * 1024 * 1024
rnd = random.Random(7)
words = ("parámetro max_retry_count umbral valor tabla registro archivo config_file "
         "servidor cliente petición respuesta código estado error aviso campo índice "
         "the of and to in is for with that this by from").split()


def sentence(n):
    return " ".join(rnd.choice(words) for _ in range(n))


def para():
    parts = []
    for _ in range(rnd.randint(2, 5)):
        s = sentence(rnd.randint(6, 14))
        k = rnd.random()
        if k < 0.2:
            s += f' <a href="https://example.com/doc/{rnd.randint(1, 9999)}">{sentence(2)}</a>'
        elif k < 0.35:
            s += f" <strong>{sentence(2)}</strong>"
        elif k < 0.5:
            s += f" <em>{sentence(2)}</em>"
        elif k < 0.6:
            s += f" <code>{rnd.choice(words)}_{rnd.randint(1, 99)}</code>"
        parts.append(s + ".")
    return "<p>" + " ".join(parts) + "</p>\n"


def table():
    rows = ["<table><thead><tr><th>Nombre</th><th>Valor</th><th>Notas</th></tr></thead><tbody>"]
    for _ in range(rnd.randint(3, 12)):
        rows.append(f"<tr><td>PRM_{rnd.randint(1, 99999)}</td><td>{rnd.randint(0, 9999)},{rnd.randint(0, 99):02d}</td>"
                    f"<td>{sentence(4)}</td></tr>")
    return "".join(rows) + "</tbody></table>\n"


def lists():
    items = "".join(f"<li>{sentence(5)}<ul><li>{sentence(3)}</li></ul></li>" for _ in range(rnd.randint(2, 6)))
    return f"<ol>{items}</ol>\n"


with open(out_path, "w", encoding="utf-8") as f:
    f.write('<!DOCTYPE html><html><head><meta charset="utf-8"><title>Manual</title>'
            "<style>body{font-family:sans-serif}</style></head><body>\n")
    size = 0
    section = 0
    while size < target:
        section += 1
        chunk = [f'<div class="section"><h2 id="s{section}">{section}. {sentence(4)}</h2>\n']
        for _ in range(rnd.randint(3, 8)):
            k = rnd.random()
            chunk.append(table() if k < 0.15 else lists() if k < 0.3 else
                         f"<pre><code class=\"language-python\">def f_{section}(x):\n    return x * 2\n</code></pre>\n"
                         if k < 0.35 else para())
        chunk.append("</div>\n")
        text = "".join(chunk)
        f.write(text)
        size += len(text.encode("utf-8"))
    f.write("</body></html>\n")
