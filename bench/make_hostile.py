#!/usr/bin/env python3
"""Writes a set of small hostile files (each built to make a reader take too
much memory or time) into a folder, for bench/hostile.sh.

Usage: python3 bench/make_hostile.py FOLDER [--small]
--small makes the large members ten times smaller (quicker to build).
"""
import os
import sys
import zipfile

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
P = ('xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" '
     'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"')
S = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'

ENTITY = '<!DOCTYPE x [<!ENTITY e "' + 'A' * 50000 + '">]>'
REFS = '&e;' * 50000


def rels(items):
    body = ''.join(f'<Relationship Id="rId{i}" Type="{R}/{t}" Target="{target}"/>'
                   for i, (t, target) in enumerate(items, 1))
    return ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/'
            f'package/2006/relationships">{body}</Relationships>')


def content_types(overrides):
    body = ''.join(f'<Override PartName="/{n}" ContentType="{t}"/>' for n, t in overrides)
    return ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
            'content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-'
            'package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
            f'{body}</Types>')


def write_zip(path, members):
    """members: list of (name, str or callable writing chunks to a stream)."""
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, data in members:
            if callable(data):
                with z.open(name, 'w', force_zip64=True) as f:
                    data(f)
            else:
                z.writestr(name, data)


def repeated(head, unit, count, tail):
    def write(f):
        f.write(head.encode())
        block = (unit * 10000).encode()
        for _ in range(count // 10000):
            f.write(block)
        f.write(tail.encode())
    return write


DOCX_CT = [('word/document.xml',
            'application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml')]


def docx(path, document):
    write_zip(path, [('[Content_Types].xml', content_types(DOCX_CT)),
                     ('_rels/.rels', rels([('officeDocument', 'word/document.xml')])),
                     ('word/document.xml', document)])


def pptx(path, slide):
    write_zip(path, [
        ('[Content_Types].xml', content_types([
            ('ppt/presentation.xml',
             'application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml'),
            ('ppt/slides/slide1.xml',
             'application/vnd.openxmlformats-officedocument.presentationml.slide+xml')])),
        ('_rels/.rels', rels([('officeDocument', 'ppt/presentation.xml')])),
        ('ppt/presentation.xml', f'<p:presentation {P} xmlns:r="{R}"><p:sldIdLst>'
                                 '<p:sldId id="256" r:id="rId1"/></p:sldIdLst></p:presentation>'),
        ('ppt/_rels/presentation.xml.rels', rels([('slide', 'slides/slide1.xml')])),
        ('ppt/slides/slide1.xml', slide)])


def xlsx(path, sheet, shared=None):
    members = [
        ('[Content_Types].xml', content_types([
            ('xl/workbook.xml',
             'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml'),
            ('xl/worksheets/sheet1.xml',
             'application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml')])),
        ('_rels/.rels', rels([('officeDocument', 'xl/workbook.xml')])),
        ('xl/workbook.xml', f'<workbook {S} xmlns:r="{R}"><sheets><sheet name="H" sheetId="1" '
                            'r:id="rId1"/></sheets></workbook>'),
        ('xl/_rels/workbook.xml.rels', rels([('worksheet', 'worksheets/sheet1.xml')] +
                                            ([('sharedStrings', 'sharedStrings.xml')] if shared else []))),
        ('xl/worksheets/sheet1.xml', sheet)]
    if shared:
        members.append(('xl/sharedStrings.xml', shared))
    write_zip(path, members)


def epub(path, opf, chapter='<html xmlns="http://www.w3.org/1999/xhtml"><body><p>x</p></body></html>'):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo('mimetype'), 'application/epub+zip')
        z.writestr('META-INF/container.xml',
                   '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:'
                   'opendocument:xmlns:container"><rootfiles><rootfile full-path="content.opf" '
                   'media-type="application/oebps-package+xml"/></rootfiles></container>')
        z.writestr('content.opf', opf)
        if callable(chapter):
            with z.open('c1.xhtml', 'w', force_zip64=True) as f:
                chapter(f)
        else:
            z.writestr('c1.xhtml', chapter)


OPF = ('<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0">'
       '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>{title}</dc:title>'
       '</metadata><manifest><item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>'
       '</manifest><spine><itemref idref="c1"/></spine></package>')


def pdf(path, objects):
    """objects: list of bytes bodies for objects 1..n; object 1 is the catalog."""
    out = bytearray(b'%PDF-1.4\n')
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f'{i} 0 obj\n'.encode() + body + b'\nendobj\n'
    xref = len(out)
    out += f'xref\n0 {len(objects) + 1}\n0000000000 65535 f \n'.encode()
    for o in offsets:
        out += f'{o:010d} 00000 n \n'.encode()
    out += f'trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n'.encode()
    with open(path, 'wb') as f:
        f.write(out)


def stream(data, extra=b''):
    return b'<< /Length %d %s >>\nstream\n' % (len(data), extra) + data + b'\nendstream'


def pdf_pages(path, contents, size=(612, 792), resources=b''):
    """One page per content stream."""
    n = len(contents)
    kids = ' '.join(f'{3 + 2 * i} 0 R' for i in range(n)).encode()
    objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [' + kids + b'] /Count %d >>' % n]
    for i, c in enumerate(contents):
        objs.append(b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 '
                    b'%d 0 R >> %s >> /Contents %d 0 R >>' % (size[0], size[1], 3 + 2 * n, resources, 4 + 2 * i))
        objs.append(stream(c))
    objs.append(b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>')
    pdf(path, objs)


def main():
    out = sys.argv[1]
    scale = 10 if '--small' in sys.argv else 1
    os.makedirs(out, exist_ok=True)
    j = lambda name: os.path.join(out, name)

    # Entity expansion, one per carrier.
    docx(j('entidad.docx'), f'<?xml version="1.0"?>{ENTITY}<w:document {W}><w:body><w:p><w:r>'
                            f'<w:t>{REFS}</w:t></w:r></w:p></w:body></w:document>')
    pptx(j('entidad.pptx'), f'<?xml version="1.0"?>{ENTITY}<p:sld {P}><p:cSld><p:spTree><p:sp>'
                            f'<p:txBody><a:p><a:r><a:t>{REFS}</a:t></a:r></a:p></p:txBody></p:sp>'
                            '</p:spTree></p:cSld></p:sld>')
    xlsx(j('entidad.xlsx'), f'<?xml version="1.0"?>{ENTITY}<worksheet {S}><sheetData><row r="1">'
                            f'<c r="A1" t="inlineStr"><is><t>{REFS}</t></is></c><c r="B1" t="s"><v>0</v>'
                            '</c></row></sheetData></worksheet>',
         f'<?xml version="1.0"?>{ENTITY}<sst {S}><si><t>{REFS}</t></si></sst>')
    with open(j('entidad_rss.xml'), 'w') as f:
        f.write(f'<?xml version="1.0"?>{ENTITY}<rss version="2.0"><channel><title>t</title><item>'
                f'<title>i</title><description>{REFS}</description></item></channel></rss>')
    with open(j('entidad_atom.xml'), 'w') as f:
        f.write(f'<?xml version="1.0"?>{ENTITY}<feed xmlns="http://www.w3.org/2005/Atom"><title>t'
                f'</title><entry><title>i</title><summary>{REFS}</summary></entry></feed>')
    with open(j('entidad.xml'), 'w') as f:
        f.write(f'<?xml version="1.0"?>{ENTITY}<datos><d>{REFS}</d></datos>')
    epub(j('entidad.epub'), OPF.replace('?>', '?>' + ENTITY, 1).format(title=REFS))

    # Trees too big for memory under the per-member cap.
    n = 100_000_000 // scale
    docx(j('parrafos.docx'), repeated(f'<w:document {W}><w:body>', '<w:p/>', n // 6 * 9,
                                      '</w:body></w:document>'))
    docx(j('runs.docx'), repeated(f'<w:document {W}><w:body><w:p>', '<w:r><w:t>a</w:t></w:r>',
                                  n // 20 * 5, '</w:p></w:body></w:document>'))
    pptx(j('diapositiva.pptx'), repeated(f'<p:sld {P}><p:cSld><p:spTree><p:sp><p:txBody>',
                                         '<a:p><a:r><a:t>a</a:t></a:r></a:p>', n // 30 * 3,
                                         '</p:txBody></p:sp></p:spTree></p:cSld></p:sld>'))
    epub(j('capitulo.epub'), OPF.format(title='t'),
         repeated('<html xmlns="http://www.w3.org/1999/xhtml"><body>', '<p>a</p>', n // 8 * 9,
                  '</body></html>'))

    # Archives within their own limits.
    with zipfile.ZipFile(j('miembros.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
        for i in range(1000 // scale):
            z.writestr(f'm{i:04d}.txt', 'a' * 1_000_000)
    overlapping_zip(j('solapado.zip'), 5000 // scale)

    # The general converter's workbook reading.
    xlsx(j('esquinas.xlsx'), f'<worksheet {S}><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>a'
                             '</t></is></c></row><row r="1048576"><c r="XFD1048576" t="inlineStr"><is>'
                             '<t>b</t></is></c></row></sheetData></worksheet>')

    # PDF.
    pdf_pages(j('operador.pdf'), [b'BT /F1 1 Tf 10 10 Td (' + b'a' * (20_000_000 // scale) + b') Tj ET'])
    nested_forms_pdf(j('formularios.pdf'), 12, 4)
    strokes = b''.join(b'%d %d m %d %d l S\n' % (i % 14400, 0, 14400 - i % 14400, 14400)
                       for i in range(40000))
    pdf_pages(j('lienzo.pdf'), [strokes], size=(14400, 14400))
    pdf_pages(j('paginas.pdf'), [b'0 0 m 100 100 l S'] * (10000 // scale))
    # A page tree of eight levels of eight references to one node (16.7
    # million pages in 1.5 KB), and one page under a /Count of two billion.
    fan = [b'<< /Type /Catalog /Pages 2 0 R >>']
    for level in range(8):
        fan.append(b'<< /Type /Pages /Kids [' + b' '.join([b'%d 0 R' % (3 + level)] * 8) +
                   b'] /Count %d >>' % (8 ** (8 - level)))
    fan.append(b'<< /Type /Page /MediaBox [0 0 612 792] >>')
    pdf(j('arbol_paginas.pdf'), fan)
    pdf(j('cuenta_falsa.pdf'), [b'<< /Type /Catalog /Pages 2 0 R >>',
                                b'<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>',
                                b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources '
                                b'<< /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
                                stream(b'BT /F1 12 Tf 72 700 Td (Hola) Tj ET'),
                                b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'])

    # Every cell of 200,000 rows spans 256 columns (6.6 MB).
    with open(j('tabla_ancha.html'), 'w') as f:
        f.write('<table>' + '<tr><td colspan="256">x</td></tr>' * (200_000 // scale) + '</table><p>fin</p>')

    # Plain text.
    with open(j('linea.txt'), 'w') as f:
        chunk = 'palabra ' * 125_000
        for _ in range(300 // scale):
            f.write(chunk)


def overlapping_zip(path, count):
    """Many central-directory entries that all point at one local member."""
    import struct
    import zlib
    data = b'a' * 1_000_000
    comp = zlib.compress(data, 9)[2:-4]
    crc = zlib.crc32(data)
    name = b'm.txt'
    local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0, crc, len(comp), len(data),
                        len(name), 0) + name + comp
    central = bytearray()
    for i in range(count):
        n = b'm%05d.txt' % i
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0, crc, len(comp),
                               len(data), len(n), 0, 0, 0, 0, 0, 0) + n
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, len(central), len(local), 0)
    with open(path, 'wb') as f:
        f.write(local + central + end)


def nested_forms_pdf(path, depth, fan):
    """Form XObjects nested `depth` deep, each drawing the next `fan` times."""
    n_forms = depth
    first_form = 5
    objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
            b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /X0 '
            b'%d 0 R >> >> /Contents 4 0 R >>' % first_form,
            stream(b'/X0 Do')]
    for i in range(n_forms):
        if i + 1 < n_forms:
            body = b'/X0 Do ' * fan
            res = b'/Resources << /XObject << /X0 %d 0 R >> >>' % (first_form + i + 1)
        else:
            body = b'0 0 m 10 10 l S'
            res = b''
        objs.append(stream(body, b'/Type /XObject /Subtype /Form /BBox [0 0 612 792] ' + res))
    pdf(path, objs)


if __name__ == '__main__':
    main()
