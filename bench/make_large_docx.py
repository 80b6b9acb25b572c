#!/usr/bin/env python3
"""Writes a large, realistic .docx for timing the Word converter.

The document is a technical manual of a few hundred pages built the way Word
writes one: runs split by revision marks and proofing, headings from styles,
multi-level numbered and bulleted lists that other paragraphs interrupt,
tables with merged cells, footnotes, hyperlinks and pictures.

Usage: make_large_docx.py OUTPUT.docx [SECTIONS]   (default 220, about 330 pages)
"""
import random
import struct
import sys
import zipfile
import zlib

W = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
     'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
     'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" '
     'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"')

WORDS = ("el parámetro max_retry_count controla los reintentos del servicio de captura; cada valor se "
         "lee del archivo config_base_v2.yaml al arrancar y se valida contra la tabla Code_Table 22 antes "
         "de aplicar la configuración al equipo remoto, que responde con un código de estado y una marca "
         "de tiempo en formato ISO 8601 según la norma interna de registro").split()


def png(width, height, seed):
    rnd = random.Random(seed)
    raw = b"".join(b"\0" + bytes(rnd.randrange(256) for _ in range(width * 3)) for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def run(text, props=""):
    rsid = 'w:rsidR="00A1B2C3" w:rsidRPr="00D4E5F6"'
    rpr = f'<w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/>{props}<w:lang w:val="es-ES"/></w:rPr>'
    return f'<w:r {rsid}>{rpr}<w:t xml:space="preserve">{text}</w:t></w:r>'


def sentence(rnd, n):
    return " ".join(rnd.choice(WORDS) for _ in range(n))


def paragraph(rnd, notes):
    parts = []
    for k in range(rnd.randrange(6, 14)):
        style = rnd.random()
        props = "<w:b/>" if style < 0.1 else "<w:i/>" if style < 0.18 else (
            '<w:rStyle w:val="CodigoCar"/>' if style < 0.22 else "")
        parts.append(run(sentence(rnd, rnd.randrange(3, 9)) + " ", props))
        if rnd.random() < 0.1:
            parts.append('<w:proofErr w:type="spellStart"/>')
        if rnd.random() < 0.03:
            notes.append(sentence(rnd, 14))
            parts.append(f'<w:r><w:rPr><w:rStyle w:val="Refdenotaalpie"/></w:rPr>'
                         f'<w:footnoteReference w:id="{len(notes)}"/></w:r>')
    if rnd.random() < 0.2:
        parts.append('<w:hyperlink r:id="rIdWeb" w:history="1">' + run("manual de referencia", "<w:u/>") +
                     "</w:hyperlink>")
    return f'<w:p w:rsidR="00A1B2C3" w:rsidRDefault="00A1B2C3"><w:pPr><w:jc w:val="both"/></w:pPr>{"".join(parts)}</w:p>'


def heading(level, text):
    return f'<w:p><w:pPr><w:pStyle w:val="Ttulo{level}"/></w:pPr>{run(text)}</w:p>'


def item(rnd, num_id, level):
    return (f'<w:p><w:pPr><w:pStyle w:val="Prrafodelista"/><w:numPr><w:ilvl w:val="{level}"/>'
            f'<w:numId w:val="{num_id}"/></w:numPr></w:pPr>{run(sentence(rnd, 12))}</w:p>')


def table(rnd, rows, cols):
    grid = "".join('<w:gridCol w:w="2000"/>' for _ in range(cols))
    out = [f'<w:tbl><w:tblPr><w:tblStyle w:val="Tablaconcuadrcula"/><w:tblW w:w="0" w:type="auto"/></w:tblPr>'
           f'<w:tblGrid>{grid}</w:tblGrid>']
    for r in range(rows):
        cells = []
        c = 0
        while c < cols:
            span = 2 if r == 0 and c == 0 and rnd.random() < 0.3 else 1
            tcpr = f'<w:tcPr><w:tcW w:w="{2000 * span}" w:type="dxa"/>' + (
                f'<w:gridSpan w:val="{span}"/>' if span > 1 else "") + "</w:tcPr>"
            text = f"valor_{r}_{c}" if r else f"Columna {c}"
            cells.append(f'<w:tc>{tcpr}<w:p>{run(text, "<w:b/>" if r == 0 else "")}</w:p></w:tc>')
            c += span
        out.append(f'<w:tr>{"".join(cells)}</w:tr>')
    out.append("</w:tbl>")
    return "".join(out)


def picture(n):
    return (f'<w:p><w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0">'
            f'<wp:extent cx="3000000" cy="2000000"/><wp:docPr id="{n}" name="Imagen {n}" descr="Figura {n}"/>'
            f'<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">'
            f'<pic:pic><pic:nvPicPr><pic:cNvPr id="{n}" name="image{n}.png"/><pic:cNvPicPr/></pic:nvPicPr>'
            f'<pic:blipFill><a:blip r:embed="rIdImg{n}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>'
            f'<pic:spPr/></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>')


def main():
    out = sys.argv[1]
    sections = int(sys.argv[2]) if len(sys.argv) > 2 else 220
    rnd = random.Random(7)
    notes = []
    body = []
    pictures = 0
    for s in range(1, sections + 1):
        body.append(heading(1, f"{s}. Sección de configuración {s}"))
        for _ in range(3):
            body.append(paragraph(rnd, notes))
        body.append(heading(2, f"{s}.1 Procedimiento"))
        for k in range(6):
            body.append(item(rnd, 1 + s % 3, 0 if k % 3 == 0 else 1))
            if k == 3:
                body.append(paragraph(rnd, notes))
        body.append(paragraph(rnd, notes))
        for k in range(4):
            body.append(item(rnd, 4, k % 2))
        body.append(heading(3, f"{s}.2 Parámetros"))
        body.append(table(rnd, 8, 4))
        body.append(paragraph(rnd, notes))
        if s % 3 == 0:
            pictures += 1
            body.append(picture(pictures))
        body.append(paragraph(rnd, notes))
    body.append('<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>')

    styles = (f'<w:styles {W}>' + "".join(
        f'<w:style w:type="paragraph" w:styleId="Ttulo{i}"><w:name w:val="heading {i}"/>'
        f'<w:pPr><w:outlineLvl w:val="{i - 1}"/></w:pPr></w:style>' for i in range(1, 4)) +
        '<w:style w:type="paragraph" w:styleId="Prrafodelista"><w:name w:val="List Paragraph"/></w:style>'
        '<w:style w:type="character" w:styleId="CodigoCar"><w:name w:val="Código Car"/>'
        '<w:rPr><w:rFonts w:ascii="Consolas"/></w:rPr></w:style>'
        '<w:style w:type="character" w:styleId="Refdenotaalpie"><w:name w:val="footnote reference"/></w:style>'
        '</w:styles>')
    numbering = (f'<w:numbering {W}>'
                 '<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/></w:lvl>'
                 '<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/></w:lvl></w:abstractNum>'
                 '<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl>'
                 '<w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>' +
                 "".join(f'<w:num w:numId="{i}"><w:abstractNumId w:val="0"/></w:num>' for i in range(1, 4)) +
                 '<w:num w:numId="4"><w:abstractNumId w:val="1"/></w:num></w:numbering>')
    footnotes = (f'<w:footnotes {W}><w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p>'
                 '</w:footnote><w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/>'
                 '</w:r></w:p></w:footnote>' + "".join(
                     f'<w:footnote w:id="{i + 1}"><w:p>{run(text)}</w:p></w:footnote>' for i, text in enumerate(notes)) +
                 '</w:footnotes>')
    rels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rIdWeb" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" '
            'Target="https://example.com/manual" TargetMode="External"/>' + "".join(
                f'<Relationship Id="rIdP{k}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/{k}" '
                f'Target="{k}.xml"/>' for k in ("styles", "numbering", "footnotes")) + "".join(
                f'<Relationship Id="rIdImg{n}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" '
                f'Target="media/image{n}.png"/>' for n in range(1, pictures + 1)) + '</Relationships>')

    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="png" ContentType="image/png"/><Default Extension="xml" ContentType="application/xml"/>'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
                   '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
                   '<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>'
                   '<Override PartName="/word/footnotes.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
                   'Target="word/document.xml"/></Relationships>')
        z.writestr("word/_rels/document.xml.rels", rels)
        z.writestr("word/document.xml", f'<w:document {W}><w:body>{"".join(body)}</w:body></w:document>')
        z.writestr("word/styles.xml", styles)
        z.writestr("word/numbering.xml", numbering)
        z.writestr("word/footnotes.xml", footnotes)
        for n in range(1, pictures + 1):
            z.writestr(f"word/media/image{n}.png", png(64, 48, n))


if __name__ == "__main__":
    main()
