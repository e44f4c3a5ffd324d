#!/usr/bin/env python3
"""Writes numfmt-source.xlsx with Python's zipfile: one row per case, the format code as
text in column A, the value in General in column B and the value in that format in
column C, for every family of number formats (rounding, dates and weekdays, fractions,
conditions, General, exponent). LibreOffice turns it into numfmt.xlsx, numfmt.ods and
numfmt.xls and writes numfmt.shown.csv, its CSV with the cells as shown
(make-fixtures.sh). Run once; the outputs are committed. Usage: make_numfmt_fixture.py OUT"""
import sys
import zipfile
from xml.sax.saxutils import escape

CASES = [
    # Rounding: halves away from zero at the format's last place.
    ("0", [2.5, 99.995, -2.5, 0.5, 1.5, 0.4]),
    ("0.00", [99.995, 1.005, 2.675, -0.001, 1234.5]),
    ("0%", [123.456, 0.125, 0.005]),
    ("0.0%", [0.12345, -0.5]),
    ("#,##0", [1234567.5, 999.5]),
    ("#,##0.00", [1234567.891, -0.005]),
    ("000", [5.5, 12]),
    ("#.##", [3.14159, 10, 0.5]),
    ("???.??", [0.5, 12.25]),
    ("0.000", [0.0005, 2.0004999]),
    # Dates, times and weekdays (serials of the 1900 system).
    ("yyyy-mm-dd", [44927, 45306, 61]),
    ("dddd", [44927, 44928, 44929, 44930, 44931, 44932, 44933]),
    ("ddd d mmm yyyy", [44927, 45350]),
    ("mmmm d, yyyy", [45306]),
    ("d-mmm-yy", [45306]),
    ("hh:mm:ss", [0.4375, 0.999999]),
    ("h:mm AM/PM", [0.75, 0.25]),
    ("yyyy-mm-dd hh:mm", [45306.4375]),
    ("mm/dd/yyyy", [36526]),
    # Fractions.
    ("# ?/?", [1.75, 1234567.891, 0.5, 2, -1.75, 0.1]),
    ("# ??/??", [3.14159, 0.3333333]),
    ("?/?", [0.75, 1.25]),
    ("# ?/8", [2.3, 0.5]),
    # Conditions.
    ('[>=100]"big";"small"', [50, 150]),
    ('[<0]"neg";[>0]"pos";"zero"', [-1, 1, 0]),
    ("[<=10]0.0;0", [5, 50, -5]),
    ('[>=100]0;"x"0.0', [-5, 150]),
    ('0.0;(0.0);"zero"', [-3.25, 0, 3.25]),
    ('[>1000]#,##0.00;0.0', [1234.567, 12.34]),
    # General.
    ("General", [1.5, 123.456, 12345678901, 1e25, 0.3, 0.333333333333333, 123456789012,
                 1e-10, -0.000123, 3.14159265358979, 100, -7]),
    # Exponent.
    ("0.00E+00", [12345, 0.000123, -99990000000]),
    ("##0.0E+0", [12345, 0.00012345]),
    ("0E+0", [5, 12345]),
    ("0.###E+000", [1234.5]),
]

CT = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
      '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/>'
      '<Override PartName="/xl/workbook.xml" '
      'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
      '<Override PartName="/xl/styles.xml" '
      'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
      '<Override PartName="/xl/worksheets/sheet1.xml" '
      'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>')
RELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'officeDocument" Target="xl/workbook.xml"/></Relationships>')
WB = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
      '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
      '<sheets><sheet name="Formats" sheetId="1" r:id="rId1"/></sheets></workbook>')
WB_RELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
           '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
           'worksheet" Target="worksheets/sheet1.xml"/>'
           '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
           'styles" Target="styles.xml"/></Relationships>')


def main(out):
    codes = []
    for code, _ in CASES:
        if code != "General" and code not in codes:
            codes.append(code)
    numfmts = "".join('<numFmt numFmtId="%d" formatCode="%s"/>' % (164 + k, escape(c, {'"': "&quot;"}))
                      for k, c in enumerate(codes))
    xfs = '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>' + "".join(
        '<xf numFmtId="%d" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>' % (164 + k)
        for k in range(len(codes)))
    styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
              '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
              '<numFmts count="%d">%s</numFmts>'
              '<fonts count="1"><font><sz val="10"/><name val="Arial"/></font></fonts>'
              '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
              '<borders count="1"><border/></borders>'
              '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
              '<cellXfs count="%d">%s</cellXfs></styleSheet>' % (len(codes), numfmts, len(codes) + 1, xfs))
    rows = []
    r = 0
    for code, values in CASES:
        style = 0 if code == "General" else codes.index(code) + 1
        for v in values:
            r += 1
            rows.append('<row r="%d"><c r="A%d" t="inlineStr"><is><t>%s</t></is></c>'
                        '<c r="B%d"><v>%r</v></c><c r="C%d" s="%d"><v>%r</v></c></row>'
                        % (r, r, escape(code), r, v, r, style, v))
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             '<cols><col min="1" max="3" width="40" customWidth="1"/></cols>'
             '<sheetData>%s</sheetData></worksheet>' % "".join(rows))
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CT)
        z.writestr("_rels/.rels", RELS)
        z.writestr("xl/workbook.xml", WB)
        z.writestr("xl/_rels/workbook.xml.rels", WB_RELS)
        z.writestr("xl/styles.xml", styles)
        z.writestr("xl/worksheets/sheet1.xml", sheet)


if __name__ == "__main__":
    main(sys.argv[1])
