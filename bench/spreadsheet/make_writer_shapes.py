#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the same 200,000 x 8 workbook as make_xlsxwriter_workbook.py in the
layouts other writers give their sheets, so that the import can be timed on
each (python3 standard library only):

  openpyxl     <row r> without spans, every number t="n"
  libreoffice  rows with s, ht, hidden, customHeight, outlineLevel, collapsed;
               cells with s= and t="n"
  excel        rows with spans and x14ac:dyDescent, mc:Ignorable, formulas <f>
  gsheets      <sheetPr>, <cols>, every cell styled s="1"
  inline       strings inline (t="inlineStr" <is><t>), a t="str" formula
               column, no shared strings part
  norefs       no r= on rows nor on cells
  prefixed     every element with the x: prefix (.NET's Open XML SDK)

Usage: make_writer_shapes.py OUT_DIR [ROWS]  -> OUT_DIR/<shape>.xlsx"""
import os
import random
import sys
import zipfile
from xml.sax.saxutils import escape

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
SHAPES = ["openpyxl", "libreoffice", "excel", "gsheets", "inline", "norefs", "prefixed"]


def rows_of(count):
    """The rows as make_xlsxwriter_workbook.py writes them (same seed)."""
    rnd = random.Random(20240601)
    cities = ["Lisboa", "Porto", "Braga", "Coimbra", "Faro", "Évora", "Viseu", "Aveiro"]
    states = ["ativo", "inativo", "suspenso"]
    for r in range(count):
        yield [r + 1,
               "Cliente %06d %s" % (r + 1, rnd.choice("ABCDEFGHIJ") * 3),
               rnd.choice(cities),
               "Rua %d" % rnd.randint(1, 400),
               rnd.randint(1, 999),
               round(rnd.uniform(0, 100000), 2),
               round(rnd.uniform(0, 2e7), 2),
               rnd.choice(states)]


def column_name(c):
    return "ABCDEFGH"[c]


def num(v):
    return repr(v) if isinstance(v, float) else str(v)


class SharedStrings:
    def __init__(self):
        self.index = {}
        self.order = []
        self.count = 0

    def __call__(self, text):
        self.count += 1
        if text not in self.index:
            self.index[text] = len(self.order)
            self.order.append(text)
        return self.index[text]

    def xml(self, p=""):
        body = "".join("<%ssi><%st>%s</%st></%ssi>" % (p, p, escape(t), p, p) for t in self.order)
        ns = ('xmlns:x="%s"' % MAIN) if p else ('xmlns="%s"' % MAIN)
        return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<%ssst %s count="%d" uniqueCount="%d">%s</%ssst>'
                % (p, ns, self.count, len(self.order), body, p))


def sheet_xml(shape, rows, sst):
    p = "x:" if shape == "prefixed" else ""
    out = []
    if shape == "prefixed":
        out.append('<?xml version="1.0" encoding="utf-8"?><x:worksheet xmlns:x="%s" xmlns:r="%s">' % (MAIN, RELS))
    elif shape == "excel":
        out.append('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<worksheet xmlns="%s" xmlns:r="%s" '
                   'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac xr xr2 xr3" '
                   'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" '
                   'xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision" '
                   'xmlns:xr2="http://schemas.microsoft.com/office/spreadsheetml/2015/revision2" '
                   'xmlns:xr3="http://schemas.microsoft.com/office/spreadsheetml/2016/revision3" '
                   'xr:uid="{00000000-0001-0000-0000-000000000000}"><dimension ref="A1:H%d"/>'
                   '<sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>'
                   '<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/>' % (MAIN, RELS, len(rows)))
    else:
        out.append('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="%s" xmlns:r="%s">' % (MAIN, RELS))
    if shape == "gsheets":
        out.append('<sheetPr><outlinePr summaryBelow="0" summaryRight="0"/></sheetPr><sheetFormatPr customHeight="1" '
                   'defaultColWidth="12.63" defaultRowHeight="15.75"/><cols><col customWidth="1" min="1" max="8" width="14.0"/></cols>')
    out.append("<%ssheetData>" % p)
    for i, row in enumerate(rows):
        n = i + 1
        if shape == "libreoffice":
            out.append('<row r="%d" s="0" ht="12.8" hidden="false" customHeight="false" outlineLevel="0" collapsed="false">' % n)
        elif shape == "excel":
            out.append('<row r="%d" spans="1:8" x14ac:dyDescent="0.25">' % n)
        elif shape == "norefs":
            out.append("<row>")
        else:
            out.append('<%srow r="%d">' % (p, n))
        for c, v in enumerate(row):
            ref = "" if shape == "norefs" else ' r="%s%d"' % (column_name(c), n)
            style = ' s="1"' if shape == "gsheets" else (' s="0"' if shape == "libreoffice" else "")
            if isinstance(v, str):
                if shape == "inline" and c == 3:
                    out.append('<c%s t="str"><f>"Rua "&amp;E%d</f><v>%s</v></c>' % (ref, n, escape(v)))
                elif shape == "inline":
                    out.append('<c%s t="inlineStr"><is><t>%s</t></is></c>' % (ref, escape(v)))
                else:
                    out.append('<%sc%s%s t="s"><%sv>%d</%sv></%sc>' % (p, ref, style, p, sst(v), p, p))
            elif shape == "excel" and c == 6:
                out.append('<c%s><f>F%d*%d</f><v>%s</v></c>' % (ref, n, 200, num(v)))
            else:
                typed = ' t="n"' if shape in ("openpyxl", "libreoffice") else ""
                out.append('<%sc%s%s%s><%sv>%s</%sv></%sc>' % (p, ref, style, typed, p, num(v), p, p))
        out.append("</%srow>" % p)
    out.append("</%ssheetData></%sworksheet>" % (p, p))
    return "".join(out)


def write(shape, path, count):
    rows = list(rows_of(count))
    sst = SharedStrings()
    sheet = sheet_xml(shape, rows, sst)
    p = "x:" if shape == "prefixed" else ""
    ns = ('xmlns:x="%s"' % MAIN) if p else ('xmlns="%s"' % MAIN)
    has_sst = shape != "inline"
    types = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
             '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
             + ('<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
                if has_sst else "") + "</Types>")
    package_rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s"><Relationship Id="rId1" '
                    'Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (PKG_RELS, RELS))
    workbook = ('<?xml version="1.0" encoding="UTF-8"?><%sworkbook %s xmlns:r="%s"><%ssheets><%ssheet name="Dados" sheetId="1" '
                'r:id="rId1"/></%ssheets></%sworkbook>' % (p, ns, RELS, p, p, p, p))
    workbook_rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s">'
                     '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
                     % (PKG_RELS, RELS)
                     + ('<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>' % RELS if has_sst else "")
                     + "</Relationships>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("[Content_Types].xml", types)
        z.writestr("_rels/.rels", package_rels)
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", workbook_rels)
        z.writestr("xl/worksheets/sheet1.xml", sheet)
        if has_sst:
            z.writestr("xl/sharedStrings.xml", sst.xml(p))


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
    os.makedirs(out, exist_ok=True)
    for shape in SHAPES:
        write(shape, os.path.join(out, shape + ".xlsx"), count)


if __name__ == "__main__":
    main()
