#!/usr/bin/python3
"""The Taiwan sheet of bench/sheet_formats.py (run it as `bench/sheet_formats.py DIST_DIR
[WORK_DIR] --taiwan`): the cases, its three writers, the zh-TW LibreOffice profile, and the
count of cells per file, road and kind, with the same kinds as the Western sheet.
"""
import csv
import io
import os
import re
import subprocess
import sys
import tempfile

import sheet_formats as western

# 2024-01-01, a time of day, 1912-01-01 (ROC year 1), the day before it, a year before the
# ROC, 2000, 2023, a time alone, March 1900, the last day Excel knows, noon and 1950.
TW_SERIALS = [45292, 45350.75, 4384, 4383, 1234.5, 36526.25, 44927.4375, 0.75, 61.5, 2958465.5, 45306.5, 18264.25]
AMPM = "\u4e0a\u5348/\u4e0b\u5348"  # 上午/下午
Y, M, D = '"\u5e74"', '"\u6708"', '"\u65e5"'  # "年" "月" "日"
H, MI, S = '"\u6642"', '"\u5206"', '"\u79d2"'  # "時" "分" "秒"
TW_DATE_CODES = [
    # ROC years and eras
    "[$-404]e/m/d", "[$-404]ee/m/d", "e/m/d", "[$-404]e" + Y + "m" + M + "d" + D, "[$-404]ggge" + Y + "m" + M + "d" + D,
    "[$-404]gge" + Y, "[$-404]g e", "ggge", "[$-1040404]e/m/d", "[$-404]ee",
    # weekdays, month names
    "[$-404]aaaa", "[$-404]aaa", "aaaa", "aaa", "dddd", "ddd", "mmmm", "mmm", "[$-404]dddd", "[$-404]ddd",
    "[$-404]mmmm", "[$-404]mmm", "[$-404]mmmmm", "[$-404]d-mmm-yy", "[$-404]yyyy" + Y + "m" + M + "d" + D + " dddd",
    "[$-409]dddd", "[$-409]mmmm d, yyyy",
    # AM/PM
    "[$-404]h:mm AM/PM", "[$-404]AM/PM h:mm", "[$-404]hh:mm:ss AM/PM", "[$-404]AM/PMh" + H + "mm" + MI,
    "h:mm:ss AM/PM",
    # numerals in dates and times
    "[DBNum1][$-404]yyyy" + Y + "m" + M + "d" + D, "[DBNum2][$-404]yyyy" + Y + "m" + M + "d" + D,
    "[DBNum3][$-404]yyyy" + Y + "m" + M + "d" + D, "[DBNum1][$-404]e" + Y + "m" + M + "d" + D,
    "[DBNum1][$-404]m" + M + "d" + D, "[DBNum1][$-404]h" + H + "mm" + MI,
    # the system's long date and time
    "[$-F800]dddd, mmmm dd, yyyy", "[$-F400]h:mm:ss AM/PM",
    # the locale's forms
    "yyyy/m/d", "yyyy/m/d h:mm", "[$-404]yyyy/m/d",
    # codes LibreOffice cannot read: Excel's reading is followed
    AMPM + "hh" + H + "mm" + MI, AMPM + "h:mm", "[$-zh-TW]dddd", "[$-x-sysdate]dddd, mmmm dd, yyyy",
]
TW_NUMBERS = [0, 1, 10, 11, 20, 101, 1001, 10010, 1234, 1234.5, -1234.5, 0.75, 100000000, 120000, 99999.99]
TW_NUMBER_CODES = [
    "[DBNum1][$-404]General", "[DBNum2][$-404]General", "[DBNum3][$-404]General", "[DBNum1]General",
    "[DBNum1][$-404]0.00", "[DBNum2][$-404]0.00", "[DBNum3][$-404]#,##0.00", "[DBNum1][$-404]#,##0",
    "[DBNum2][$-404]#,##0", '"NT$"#,##0.00', "#,##0.00 [$NT$-404]", "[$-404]General", "[$-404]#,##0.00",
    '[$-404]0.0" kg"', "[DBNum1][$-404]0%",
]
# Excel's built-in ids: the short date and the East Asian dates and times.
TW_IDS = [14, 22] + list(range(27, 37)) + list(range(50, 59))
# What each id means in Taiwan (ECMA-376 Part 1, 18.8.30), for the kinds.
ID_MEANING = dict([(14, "yyyy/m/d"), (22, "yyyy/m/d hh:mm")] +
                  [(i, "[$-404]e/m/d") for i in (27, 36, 50, 57)] +
                  [(i, "[$-404]e" + Y + "m" + M + "d" + D) for i in (28, 29, 51, 54, 58)] +
                  [(30, "m/d/yy"), (31, "yyyy" + Y + "m" + M + "d" + D), (32, "hh" + H + "mm" + MI),
                   (33, "hh" + H + "mm" + MI + "ss" + S)] +
                  [(i, AMPM + "hh" + H + "mm" + MI) for i in (34, 52, 55)] +
                  [(i, AMPM + "hh" + H + "mm" + MI + "ss" + S) for i in (35, 53, 56)])
ID_CODES = dict(("id %d" % i, i) for i in TW_IDS)
# Codes LibreOffice 7.4 cannot read (it shows the value in General); Excel reads them.
LO_UNREADABLE = ("[$-zh-TW]", "[$-x-sysdate]", AMPM)


def tw_cases():
    """(code, value): a code is a format code, or an int: a built-in id."""
    for code in TW_DATE_CODES:
        for v in TW_SERIALS:
            yield code, v
    for code in TW_NUMBER_CODES:
        for v in TW_NUMBERS:
            yield code, v
    for i in TW_IDS:
        for v in TW_SERIALS:
            yield i, v
    # a cell past the double's range in a formula, and a very large one
    yield "General", 1.797e308
    yield "0.00", 1.797e308


def code_text(code):
    return "id %d" % code if isinstance(code, int) else code


def write_openpyxl(path):
    import openpyxl
    from openpyxl.styles import numbers
    for i in TW_IDS:  # a name for each built-in id, so that openpyxl writes the id itself
        numbers.BUILTIN_FORMATS[i] = "builtin %d" % i
        numbers.BUILTIN_FORMATS_REVERSE["builtin %d" % i] = i
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "taiwan"
    for row, (code, value) in enumerate(tw_cases(), start=1):
        ws.cell(row=row, column=1, value=code_text(code)).number_format = "@"
        ws.cell(row=row, column=2, value=value)
        ws.cell(row=row, column=3, value=value).number_format = "builtin %d" % code if isinstance(code, int) else code
    wb.save(path)


def write_xlsxwriter(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("taiwan")
    text = wb.add_format({"num_format": "@"})
    formats = {}
    for row, (code, value) in enumerate(tw_cases()):
        if code not in formats:
            formats[code] = wb.add_format({"num_format": code})
        ws.write_string(row, 0, code_text(code), text)
        ws.write_number(row, 1, value)
        ws.write_number(row, 2, value, formats[code])
    wb.close()


def write_xlwt(path):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("taiwan")
    styles = wb._Workbook__styles
    for i in TW_IDS:  # xlwt knows ids 0-22 and 37-49 only: the others by a name of their own
        styles._num_formats.setdefault("builtin %d" % i, i)
    text = xlwt.easyxf(num_format_str="@")
    cache = {}
    for row, (code, value) in enumerate(tw_cases()):
        name = "builtin %d" % code if isinstance(code, int) else code
        if code == 14 or code == 22:
            name = "M/D/YY" if code == 14 else "M/D/YY h:mm"
        if name not in cache:
            cache[name] = xlwt.XFStyle()
            cache[name].num_format_str = name
        ws.write(row, 0, code_text(code), text)
        ws.write(row, 1, value)
        ws.write(row, 2, value, cache[name])
    wb.save(path)


def zh_tw_profile(work):
    """A LibreOffice profile whose locale and user interface are zh-TW."""
    user = os.path.join(work, "profile-zh-TW", "user")
    os.makedirs(user, exist_ok=True)
    items = "".join('<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="%s" oor:op="fuse">'
                    '<value>zh-TW</value></prop></item>\n' % name for name in ("ooSetupSystemLocale", "ooLocale"))
    with open(os.path.join(user, "registrymodifications.xcu"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<oor:items xmlns:oor="http://openoffice.org/2001/registry"'
                ' xmlns:xs="http://www.w3.org/2001/XMLSchema"'
                ' xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n' + items + "</oor:items>\n")
    return "profile-zh-TW"


def shown_csv(path, work, profile):
    out = os.path.join(work, "shown", os.path.basename(path).replace(".", "-"))
    western.soffice(["--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false",
                     "--outdir", out, path], work, profile)
    name = os.path.splitext(os.path.basename(path))[0] + ".csv"
    with open(os.path.join(out, name), encoding="utf-8") as f:
        return [row[2] if len(row) > 2 else "" for row in csv.reader(f)]


def files(work, profile):
    """The six files: three written directly, three re-saved by LibreOffice."""
    src = os.path.join(work, "src")
    os.makedirs(src, exist_ok=True)
    paths = {"openpyxl.xlsx": os.path.join(src, "openpyxl.xlsx"), "xlsxwriter.xlsx": os.path.join(src, "xlsxwriter.xlsx"),
             "xlwt.xls": os.path.join(src, "xlwt.xls")}
    write_openpyxl(paths["openpyxl.xlsx"])
    write_xlsxwriter(paths["xlsxwriter.xlsx"])
    write_xlwt(paths["xlwt.xls"])
    for ext in ["xlsx", "xls", "ods"]:
        out = os.path.join(work, "lo-" + ext)
        os.makedirs(out, exist_ok=True)
        western.soffice(["--convert-to", ext, "--outdir", out, paths["openpyxl.xlsx"]], work, profile)
        paths["LO ." + ext] = os.path.join(out, "openpyxl." + ext)
    return paths


# Cells where Excel's reading is followed, and why (the same cases stand in the tests).
TW_EXCEL = {
    # "h" is the hour without a leading zero; LibreOffice's zh-TW locale swaps "h:mm AM/PM"
    # for its own "hh:mm AM/PM" when no language code is given.
    "h:mm:ss AM/PM": "hour",
    # Excel's id 14 in Taiwan is yyyy/m/d (LibreOffice shows it so in .xlsx); LibreOffice's
    # .xls import takes its locale's short date yyyy/mm/dd instead.
    ("xlwt.xls", "id 14"): "short date",
}


def tw_classify(name, code, value, ours, shown):
    meaning = ID_MEANING.get(code, "") if isinstance(code, int) else code
    kind = western.classify(meaning or "General", value, ours, shown)
    if kind != "other":
        return kind
    plain = re.sub(r'"[^"]*"|\[[^]]*\]', "", meaning.lower())
    if value < 61 and re.search(r"e|g|aaa", plain):
        return "1900"  # the ROC year, era and weekday of a day in Excel's 1900 calendar
    if len(ours) == 255 and shown.startswith(ours):
        return "deliberate"  # a cell's text is at most 255 characters
    if any(u in meaning for u in LO_UNREADABLE) and shown == western_general(value):
        return "excel"  # a code LibreOffice cannot read
    if "\u5069" in shown and ours.replace("\uff0d", "\u5069") == shown:
        return "excel"  # LibreOffice writes 偩 for the minus of DBNum2 with placeholders
    if code_text(code) in TW_EXCEL or (name, code_text(code)) in TW_EXCEL:
        return "excel"
    return "other"


def cause(code):
    """The family of a code, to count the cells of kind other by cause."""
    if isinstance(code, int):
        return "built-in ids 27-36, 50-58" if code >= 27 else "built-in ids 14, 22"
    plain = re.sub(r'"[^"]*"|general', "", code, flags=re.I)
    for name, test in [("system long date/time", r"F800|F400|x-sys"), ("numerals", r"DBNum|\[\$-2[123]"),
                       ("ROC era e/g", r"(?i)[eg](?![^\[]*\])"), ("aaa/aaaa", r"(?i)aaa"),
                       ("AM/PM", r"AM/PM|\u4e0a\u5348"), ("names", r"(?i)ddd|mmm"), ("locale forms", r".")]:
        if re.search(test, plain):
            return name
    return "other"


def western_general(value):
    text = repr(value)
    return text[:-2] if text.endswith(".0") else text


def main(args):
    dist = os.path.abspath(args[0])
    work = os.path.abspath(args[1]) if len(args) > 1 else tempfile.mkdtemp(prefix="sheet-formats-taiwan-")
    os.makedirs(work, exist_ok=True)
    profile = zh_tw_profile(work)
    paths = files(work, profile)
    cases = list(tw_cases())
    env = dict(os.environ, LC_ALL="zh_TW.UTF-8", LANG="zh_TW.UTF-8")
    print("%d cells in column C; work in %s" % (len(cases), work))
    kinds = ["same", "white space", "deliberate", "1900", "excel", "other"]
    print("%-22s %s" % ("file, road", "  ".join("%11s" % k for k in kinds)))
    others = []
    for name, path in paths.items():
        shown = shown_csv(path, work, profile)
        for road, rows in [("index", western.index_road(dist, path, env)), ("page", western.page_road(dist, path, work, env))]:
            count = dict.fromkeys(kinds, 0)
            for i, (code, value) in enumerate(cases):
                ours = rows[i][2] if i < len(rows) and len(rows[i]) > 2 else ""
                want = shown[i] if i < len(shown) else ""
                kind = tw_classify(name, code, value, ours, want)
                count[kind] += 1
                if kind == "other":
                    others.append((name, road, code_text(code), value, ours, want))
            print("%-22s %s" % (name + " " + road, "  ".join("%11d" % count[k] for k in kinds)))
    causes = {}
    for name, road, code, value, ours, want in others:
        if road == "index":
            key = cause(ID_CODES.get(code, code))
            causes.setdefault(key, {}).setdefault(name, 0)
            causes[key][name] += 1
    if causes:
        print("cells of kind other by cause (index road):")
        for key, per_file in sorted(causes.items()):
            print("  %-28s %s" % (key, ", ".join("%s %d" % kv for kv in per_file.items())))
    with io.open(os.path.join(work, "others.txt"), "w", encoding="utf-8") as f:
        for o in others:
            f.write("%s %s\t%s\t%r\tours %r\tshown %r\n" % o)
    print("the differences of kind other: %s" % os.path.join(work, "others.txt"))


if __name__ == "__main__":
    main(sys.argv[1:])
