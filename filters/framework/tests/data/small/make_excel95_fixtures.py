#!/usr/bin/python3
"""Makes the Excel 95 (BIFF5) cases with Gnumeric's Excel 95 writer (ssconvert; run by hand
once, CI uses the files made): the formula and text-section workbooks of make-fixtures.sh
again as BIFF5, a two-sheet workbook of formats (a date, grouping, a formula's text and
number results, a text section, an ROC year, a time with AM/PM) and one in the 1904 date
system. Gnumeric writes code page 1252, so their texts are ASCII."""
import os
import subprocess
import tempfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

here = os.path.dirname(os.path.abspath(__file__))


def biff5(source, target):
    subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", source, os.path.join(here, target)],
                   check=True, capture_output=True)


def main():
    biff5(os.path.join(here, "formulas.xls"), "formulas95.xls")
    biff5(os.path.join(here, "text-sections.xls"), "text-sections95.xls")
    with tempfile.TemporaryDirectory() as work:
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = "alpha"
        cells = [("zebrafish", None), (43831, "yyyy-mm-dd"), (1234.5, "#,##0.00"), ('="tex"&"t"', None),
                 ("=1/3", "0.000"), ("plain", '"pre "@'), ("=A3*2", None), (45292, "[$-404]e/m/d"), ("quokka", None)]
        for row, (value, code) in enumerate(cells, start=1):
            ws.cell(row=row, column=1, value=value)
            if code:
                ws.cell(row=row, column=1).number_format = code
        beta = wb.create_sheet("beta")
        beta["A1"] = "wombat"
        beta["B2"] = 0.75
        beta["B2"].number_format = "h:mm AM/PM"
        wb.save(os.path.join(work, "formats.xlsx"))
        biff5(os.path.join(work, "formats.xlsx"), "formats95.xls")
        mac = openpyxl.Workbook()
        mac.epoch = CALENDAR_MAC_1904
        ws = mac.active
        ws.title = "mac"
        ws["A1"] = 0
        ws["A1"].number_format = "yyyy-mm-dd"
        ws["A2"] = 43831
        ws["A2"].number_format = "yyyy-mm-dd"
        mac.save(os.path.join(work, "mac.xlsx"))
        biff5(os.path.join(work, "mac.xlsx"), "dates1904-95.xls")


if __name__ == "__main__":
    main()
