#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the benchmark's 200,000 x 8 sheet as two other writers lay out .ods:

  plain.ods        a plain writer: office:value-type and one text:p per cell,
                   no styles, no calcext attributes;
  libreoffice.ods  LibreOffice's shape: styles.xml with data styles, automatic
                   styles, column styles with number-columns-repeated, cells
                   with table:style-name, office:value-type and
                   calcext:value-type, equal neighbours as one repeated cell,
                   text:span and text:s in some texts, and the empty rows that
                   fill the sheet to its end.

Usage: make_ods_shapes.py DIR [ROWS]
"""
import os
import sys
import zipfile

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"')
CITIES = ["Lisboa", "Porto", "Braga", "Coimbra", "Faro", "Évora", "Viseu", "Setúbal"]
STATES = ["ativo", "inativo", "pendente"]


def rows(n):
    for i in range(1, n + 1):
        yield (i, "Cliente número %d" % i, CITIES[i % len(CITIES)], round((i * 37 % 100000) / 100.0, 2),
               "20%02d-%02d-%02d" % (i % 25, i % 12 + 1, i % 28 + 1), i % 50, round(1.5 + (i % 997) / 10.0, 2),
               STATES[i % len(STATES)])


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def plain(n):
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content %s office:version="1.2">'
           '<office:body><office:spreadsheet><table:table table:name="Dados">'
           '<table:table-column table:number-columns-repeated="8"/>' % NS]
    for r in rows(n):
        cells = []
        for v in r:
            if isinstance(v, str) and len(v) == 10 and v[4] == "-":
                cells.append('<table:table-cell office:value-type="date" office:date-value="%s"><text:p>%s</text:p>'
                             '</table:table-cell>' % (v, v))
            elif isinstance(v, str):
                cells.append('<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>'
                             % esc(v))
            else:
                cells.append('<table:table-cell office:value-type="float" office:value="%s"><text:p>%s</text:p>'
                             '</table:table-cell>' % (v, v))
        out.append("<table:table-row>" + "".join(cells) + "</table:table-row>")
    out.append("</table:table></office:spreadsheet></office:body></office:document-content>")
    return "".join(out), None


def libreoffice(n):
    styles = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document-styles %s office:version="1.3">'
              '<office:styles><number:boolean-style style:name="N99"><number:boolean/></number:boolean-style>'
              '<style:style style:name="Default" style:family="table-cell"/></office:styles>'
              '</office:document-styles>' % NS)
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content %s office:version="1.3">'
           '<office:automatic-styles>'
           '<style:style style:name="co1" style:family="table-column"><style:table-column-properties '
           'fo:break-before="auto" style:column-width="0.889in"/></style:style>'
           '<style:style style:name="ro1" style:family="table-row"><style:table-row-properties '
           'style:row-height="0.178in" fo:break-before="auto" style:use-optimal-row-height="true"/></style:style>'
           '<number:date-style style:name="N37"><number:day number:style="long"/><number:text>/</number:text>'
           '<number:month number:style="long"/><number:text>/</number:text><number:year/></number:date-style>'
           '<number:number-style style:name="N2"><number:number number:decimal-places="2" '
           'number:min-decimal-places="2" number:min-integer-digits="1"/></number:number-style>'
           '<style:style style:name="ce1" style:family="table-cell" style:parent-style-name="Default" '
           'style:data-style-name="N2"/>'
           '<style:style style:name="ce2" style:family="table-cell" style:parent-style-name="Default" '
           'style:data-style-name="N37"/>'
           '<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/>'
           '</style:style></office:automatic-styles>'
           '<office:body><office:spreadsheet><table:calculation-settings table:automatic-find-labels="false"/>'
           '<table:table table:name="Dados" table:style-name="ta1">'
           '<table:table-column table:style-name="co1" table:number-columns-repeated="3" '
           'table:default-cell-style-name="Default"/>'
           '<table:table-column table:style-name="co1" table:default-cell-style-name="ce1"/>'
           '<table:table-column table:style-name="co1" table:default-cell-style-name="ce2"/>'
           '<table:table-column table:style-name="co1" table:number-columns-repeated="1019" '
           'table:default-cell-style-name="Default"/>' % NS]

    def cell(v, style=None, repeat=1):
        attrs = ' table:style-name="%s"' % style if style else ""
        if repeat > 1:
            attrs += ' table:number-columns-repeated="%d"' % repeat
        if isinstance(v, str) and len(v) == 10 and v[4] == "-":
            shown = "%s/%s/%s" % (v[8:], v[5:7], v[:4])
            return ('<table:table-cell%s office:value-type="date" office:date-value="%s" calcext:value-type="date">'
                    '<text:p>%s</text:p></table:table-cell>' % (attrs, v, shown))
        if isinstance(v, str):
            words = esc(v).split(" ", 1)
            inside = words[0] if len(words) == 1 else (
                '<text:span text:style-name="T1">%s</text:span> <text:s/>%s' % (words[0], words[1]))
            return ('<table:table-cell%s office:value-type="string" calcext:value-type="string"><text:p>%s</text:p>'
                    '</table:table-cell>' % (attrs, inside))
        shown = ("%.2f" % v).replace(".", ",") if style == "ce1" else str(v)
        return ('<table:table-cell%s office:value-type="float" office:value="%s" calcext:value-type="float">'
                '<text:p>%s</text:p></table:table-cell>' % (attrs, v, shown))

    for r in rows(n):
        styles_of = [None, None, None, "ce1", "ce2", None, "ce1", None]
        cells = []
        c = 0
        while c < len(r):
            repeat = 1
            while c + repeat < len(r) and r[c + repeat] == r[c] and styles_of[c + repeat] == styles_of[c]:
                repeat += 1
            cells.append(cell(r[c], styles_of[c], repeat))
            c += repeat
        out.append('<table:table-row table:style-name="ro1">' + "".join(cells) + "</table:table-row>")
    out.append('<table:table-row table:style-name="ro1" table:number-rows-repeated="%d">'
               '<table:table-cell table:number-columns-repeated="1024"/></table:table-row>' % (1048576 - n))
    out.append("</table:table><table:named-expressions/></office:spreadsheet></office:body>"
               "</office:document-content>")
    return "".join(out), styles


def write(path, content, styles):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype", (2024, 1, 1, 0, 0, 0)),
                   b"application/vnd.oasis.opendocument.spreadsheet", compress_type=zipfile.ZIP_STORED)
        if styles:
            z.writestr("styles.xml", styles.encode("utf-8"), compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("content.xml", content.encode("utf-8"), compress_type=zipfile.ZIP_DEFLATED)


def main():
    folder = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
    write(os.path.join(folder, "plain.ods"), *plain(n))
    write(os.path.join(folder, "libreoffice.ods"), *libreoffice(n))


if __name__ == "__main__":
    main()
