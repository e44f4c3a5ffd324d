#!/usr/bin/python3
"""Spreadsheet numbers on both roads against LibreOffice's "as shown" text, cell by cell.

Writes a workbook with openpyxl (Debian's python3-openpyxl, hence /usr/bin/python3): one
row per case, the format code as text in column A, the value in General in column B and
the value in that format in column C, for every family of number formats (rounding,
separators, percent, scientific, fractions, currency and accounting, conditions, text
sections, every date and time code, elapsed times, fractional seconds, General at its
edges, booleans and formulas). LibreOffice (scripts/setup sheets) saves it as .xlsx,
.ods and .xls and exports its CSV "as shown", the reference. Each file then takes the
index road (kvxdump --text) and the page road (docpress), and column C of every row is
compared with the reference:

  same         the same text
  white space  the same once blanks are squeezed and trimmed
  deliberate   one of the five kinds kept on purpose: no thousands separators without a
               decimal point, the point kept where no place is left ("10."), a time
               rounded to the second instead of cut, General's two-digit exponent, and
               General's exponent form past 11 integer digits
  1900         a date before 1 March 1900 in Excel's calendar
  excel        where Excel and LibreOffice differ and Excel is followed: the letter case
               of "A/P", Excel's day 0 of January 1900, a number where LibreOffice writes
               its overflow mark "#FMT", and the cells of EXCEL below
  other        anything else: printed with the code and value

With --taiwan it compares a sheet as a Taiwanese office writes it instead: ROC years and
eras, 星期一 and 上午/下午, Chinese numerals, the system's long date and time, Excel's East
Asian built-in ids and the locale's own forms. The sheet is written by openpyxl,
xlsxwriter (.xlsx) and xlwt (.xls), and re-saved by LibreOffice as .xlsx, .xls and .ods,
all under a LibreOffice profile whose locale is zh-TW; both roads run under LC_ALL=zh_TW.UTF-8,
and each of the six files is compared with LibreOffice's CSV "as shown" of that file. The
kind "excel" then also holds the codes LibreOffice cannot read (it shows the value in
General) and where Excel's reading is followed (TW_EXCEL below).

Usage: bench/sheet_formats.py DIST_DIR [WORK_DIR] [--taiwan]   (DIST_DIR holds kvxdump and docpress)
"""
import csv
import html
import io
import os
import re
import subprocess
import sys
import tempfile

import openpyxl

NUMBERS = [0, 1, -1, 0.5, -0.5, 2.5, -2.5, 0.125, 1.005, 99.995, 1234.5678, -1234.5678, 1500, 2500000,
           123456789.123, 0.001, 0.00012345, 1e-5, 12345678901]
SERIALS = [0.5, 1, 31, 59, 61, 366, 36526.25, 44927.4375, 45306.999, 45350.75, 45351.5, 2958465.5, 0.999999,
           1.75, 100.5, 0.0000115740740740741]
NUMBER_CODES = [
    # rounding and separators
    "0", "0.0", "0.00", "0.000", "#.##", "#,##0", "#,##0.00", "#,##0.000", "000", "00.00", "???.??", "#", "#.#",
    "0.0#", "#,###", "0,000.00",
    # percent
    "0%", "0.0%", "0.00%", "#%",
    # scientific
    "0.00E+00", "0.00E-00", "##0.0E+0", "0E+0", "0.###E+000", "#.##E+00", "0.0E+00", "00.00E+00",
    # fractions
    "# ?/?", "# ??/??", "?/?", "# ?/8", "# ?/16", "?/100", "# ?/10", "# ??/100", "# ???/???", "0/4",
    # currency and accounting
    "$#,##0_);($#,##0)", "$#,##0.00_);[Red]($#,##0.00)", '"$"#,##0.00', "[$€-407] #,##0.00", "#,##0.00 [$€-407]",
    '_(* #,##0_);_(* \\(#,##0\\);_(* "-"_);_(@_)', '_("$"* #,##0.00_);_("$"* \\(#,##0.00\\);_("$"* "-"??_);_(@_)',
    "£0.00", "¥#,##0",
    # scaling commas
    "0.0,", "0,", "#,##0,", "0.00,,", '[<1000]0;[<1000000]0.0,"K";0.0,,"M"',
    # sections and conditions
    "0;0", "0.0;(0.0)", '0.0;(0.0);"zero"', "[Red]0.00;[Blue]-0.00", '[>=100]"big";"small"',
    '[<0]"neg";[>0]"pos";"zero"', "[<=10]0.0;0", '[>=100]0;"x"0.0', "[>1000]#,##0.00;0.0", '0;-0;0;"t:"@',
    '"pre "@', '0.00" kg"', '"Total: "0', "0.00_);(0.00)",
    # General
    "General", "@",
]
DATE_CODES = [
    "yyyy-mm-dd", "yy-m-d", "dd/mm/yyyy", "mm/dd/yyyy", "d-mmm-yy", "d-mmm", "mmm-yy", "mmmm d, yyyy", "mmmmm",
    "mmmmm yyyy", "dddd", "ddd", "ddd d mmm yyyy", "dd", "d", "m", "mm", "yy", "yyyy", "hh:mm:ss", "h:mm", "h:mm:ss",
    "hh:mm", "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm A/P", "h:mm a/p", "mm:ss", "[h]:mm:ss", "[h]:mm", "[mm]:ss",
    "[ss]", "[hh]:mm", "hh:mm:ss.000", "h:mm:ss.00", "ss.00", "mm:ss.0", "[ss].00", "yyyy-mm-dd hh:mm",
    "m/d/yy h:mm", "yyyy-mm-dd hh:mm:ss.000", "dddd, mmmm dd, yyyy",
]


def cases():
    for code in NUMBER_CODES:
        for v in NUMBERS:
            yield code, v
    for code in DATE_CODES:
        for v in SERIALS:
            yield code, v
    for code in ["0.00", "General", '0;0;0;"t:"@', '"pre "@', "@"]:
        yield code, "abc"
    for v in [True, False]:
        yield "General", v
    for f in ["=1/3", "=2^0.5", "=10/4", "=DATE(2024,1,15)", "=1E+308*10", "=-7/2"]:
        yield "0.00", f
        yield "General", f


def write_workbook(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "formats"
    for row, (code, value) in enumerate(cases(), start=1):
        ws.cell(row=row, column=1, value=code).number_format = "@"
        ws.cell(row=row, column=2, value=value if not isinstance(value, str) or not value.startswith("=") else None)
        c = ws.cell(row=row, column=3, value=value)
        c.number_format = code
    wb.save(path)


def soffice(args, cwd, profile_dir="profile"):
    # A profile of its own, so that another LibreOffice running does not take the call;
    # the first start, which makes the profile, is tried again once.
    profile = "-env:UserInstallation=file://" + os.path.join(cwd, profile_dir)
    for attempt in range(2):
        done = subprocess.run(["soffice", profile, "--headless", "--norestore"] + args, cwd=cwd, capture_output=True,
                              timeout=600)
        if done.returncode == 0:
            return
    raise RuntimeError("soffice %s: %s" % (" ".join(args), done.stderr.decode("utf-8", "replace")))


def reference(work):
    """LibreOffice's three files and its CSV "as shown" of each (what LibreOffice shows of
    that file: its .ods, for one, keeps "?/100" with a whole part)."""
    src = os.path.join(work, "src", "formats.xlsx")
    for ext in ["xlsx", "ods", "xls"]:
        os.makedirs(os.path.join(work, ext), exist_ok=True)
        soffice(["--convert-to", ext, "--outdir", os.path.join(work, ext), src], work)
    shown = {}
    for ext in ["xlsx", "ods", "xls"]:
        out = os.path.join(work, "shown", ext)
        soffice(["--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false",
                 "--outdir", out, os.path.join(work, ext, "formats." + ext)], work)
        with open(os.path.join(out, "formats.csv"), encoding="utf-8") as f:
            shown[ext] = [row[2] if len(row) > 2 else "" for row in csv.reader(f)]
    return shown


def index_road(dist, path, env=None):
    out = subprocess.run([os.path.join(dist, "kvxdump"), "--text", path], check=True, capture_output=True,
                         env=env).stdout
    return [line.split("\t") for line in out.decode("utf-8", "replace").replace("\r\n", "\n").split("\n")]


def page_road(dist, path, work, env=None):
    with tempfile.TemporaryDirectory(dir=work) as scratch:
        subprocess.run([os.path.join(dist, "docpress"), path, "out.htm"], cwd=scratch, capture_output=True, timeout=600,
                       env=env)
        page = open(os.path.join(scratch, "out.htm"), "rb").read().decode("cp950", "replace")
    rows = []
    # The page's rows, without its heading row and the row numbers (TH cells).
    for tr in re.findall(r"<TR[^>]*>(.*?)</TR>", page, re.S | re.I):
        cells = re.findall(r"<TD[^>]*>(.*?)</TD>", tr, re.S | re.I)
        if not cells:
            continue
        rows.append([html.unescape(re.sub(r"<[^>]*>", "", c)).replace("\r\n", "").replace("\n", "") for c in cells])
    return rows


# Cells where Excel is followed, and why (the same cases stand in the formatter's tests).
EXCEL = {
    # The value's 15 significant digits are rounded after the percent scale, as Excel
    # keeps numbers; LibreOffice rounds the scaled double (100.49999999999999).
    ("0%", 1.005): "15 digits", ("#%", 1.005): "15 digits",
    # A fixed denominator's numerator rounds halves away from zero, as every place does.
    ("?/100", 0.125): "halves up", ("# ??/100", 0.125): "halves up", ("0/4", 0.125): "halves up",
}


def is_calendar(code):
    """A date code (year, day, or month where no hour or second makes "m" a minute)."""
    plain = re.sub(r'"[^"]*"|\[[^]]*\]', "", code.lower())
    return "y" in plain or "d" in plain or ("m" in plain and "h" not in plain and "s" not in plain)


def classify(code, value, ours, shown):
    if ours == shown:
        return "same"
    squeeze = lambda s: re.sub(r"\s+", " ", s.replace("\xa0", " ")).strip()
    if squeeze(ours) == squeeze(shown):
        return "white space"
    if not isinstance(value, (int, float)) or isinstance(value, bool):
        return "other"
    if is_calendar(code) and value < 61:
        return "1900"
    if (code, value) in EXCEL or shown == "#FMT":  # LibreOffice's overflow mark: Excel shows the number
        return "excel"
    if "A/P" in code.upper() and ours.lower() == shown.lower():  # Excel keeps the code's letter case
        return "excel"
    first = code.split(";")[0]
    if ours.replace(",", "") == shown.replace(",", "") and "." not in first:
        return "deliberate"  # no separators without a decimal point
    if ours.replace(".", "", 1) == shown:
        return "deliberate"  # the point kept where no place is left
    if code == "General" and re.fullmatch(r"-?[\d.]+E[+-]\d+", ours):
        try:
            if abs(float(ours) - float(shown.replace(",", ""))) <= 1e-9 * abs(float(ours)):
                return "deliberate"  # General's exponent form and two-digit exponent
        except ValueError:
            pass
    seconds = (value - int(value)) * 86400 if value >= 0 else 0
    if not is_calendar(code) and "0" not in code and seconds - int(seconds) >= 0.5:
        return "deliberate"  # the time rounded to the second, not cut
    return "other"


def main():
    if "--taiwan" in sys.argv:
        import sheet_formats_taiwan
        args = [a for a in sys.argv[1:] if a != "--taiwan"]
        return sheet_formats_taiwan.main(args)
    dist = os.path.abspath(sys.argv[1])
    work = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="sheet-formats-")
    os.makedirs(os.path.join(work, "src"), exist_ok=True)
    write_workbook(os.path.join(work, "src", "formats.xlsx"))
    all_cases = list(cases())
    shown = reference(work)
    print("%d cells in column C; work in %s" % (len(all_cases), work))
    kinds = ["same", "white space", "deliberate", "1900", "excel", "other"]
    print("%-12s %s" % ("file, road", "  ".join("%11s" % k for k in kinds)))
    others = []
    for ext in ["xlsx", "ods", "xls"]:
        path = os.path.join(work, ext, "formats." + ext)
        for road, rows in [("index", index_road(dist, path)), ("page", page_road(dist, path, work))]:
            count = dict.fromkeys(kinds, 0)
            for i, (code, value) in enumerate(all_cases):
                ours = rows[i][2] if i < len(rows) and len(rows[i]) > 2 else ""
                want = shown[ext][i] if i < len(shown[ext]) else ""
                kind = classify(code, value, ours, want)
                count[kind] += 1
                if kind == "other":
                    others.append((ext, road, code, value, ours, want))
            print("%-12s %s" % (ext + " " + road, "  ".join("%11d" % count[k] for k in kinds)))
    with io.open(os.path.join(work, "others.txt"), "w", encoding="utf-8") as f:
        for o in others:
            f.write("%s %s\t%s\t%r\tours %r\tshown %r\n" % o)
    print("the differences of kind other: %s" % os.path.join(work, "others.txt"))


if __name__ == "__main__":
    main()
