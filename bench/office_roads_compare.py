#!/usr/bin/env python3
"""Office documents on every road against LibreOffice's own text.

Makes real documents with LibreOffice (scripts/setup bench installs it) from Debian's
documentation (the Debian Reference's English and Traditional Chinese pages): each page
saved as .doc, .docx, .odt, .rtf and .pdf; its tables as .xls, .xlsx and .ods; its
paragraphs as a presentation saved as .ppt; plus the small cases of
filters/framework/tests/data/small (a one-word .doc, a .doc with a link, a .doc whose
tables hold pictures, an .xls of formulas). Each document is read on three roads:

  folder   the index builder's road: the framework's kvxdump kept running in its serving
           mode (docpress's channel), as indexer/extract.cpp drives it; its text is the
           title line and the body the builder indexes
  mail     a mail attachment's road: docpress's page, read as the mail build reads it (the
           sheets' row and column labels, its <TH> cells, left out; tags and entities gone)
  kvxdump  kvxdump --text
  before   (for comparison) the folder road's Debian converters of old: catdoc, xls2csv,
           catppt, pdftotext

and compared with LibreOffice's own text export of the same file (its Text export for the
text documents, its CSV of every sheet for the sheets; pdftotext for PDF; for the
presentations, the paragraphs the script put on the slides). Words are runs of ASCII
letters and digits, lower-cased, and CJK characters one by one; per document, recall is
the share of LibreOffice's distinct words the road gives and precision the share of the
road's distinct words that LibreOffice gives. Prints per format and road the mean and
the lowest recall and precision, and the documents with no text where LibreOffice has
some; with --dist-before, the wall time of whole index builds over the folder with both
builds (alternating, best of --runs) and the builds' summary lines.

  bench/office_roads_compare.py --dist DIR [--dist-before DIR] [--corpus DIR] [--pages N]
                                [--runs N] [--keep]

With --producers the corpus is made by other programs than LibreOffice (AbiWord, pandoc,
python-docx, openpyxl, xlsxwriter, xlwt, Gnumeric, groff, ghostscript, wkhtmltopdf, R's
manuals, Debian's Excel samples: bench/other_producers.py), and the folder and mail roads
are read from whole index builds (indexer -x1; indexer -mail -ncl over a mailbox of one
message per document) instead of kvxdump's serving mode and docpress; printed per
producer and road, for --dist and, when given, --dist-before.

Not a test.
"""
import argparse
import glob
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from html.parser import HTMLParser

WORD = re.compile(r"[A-Za-z0-9]+|[\u3400-\u9fff\uf900-\ufaff]")
HERE = os.path.dirname(os.path.abspath(__file__))
SMALL = os.path.join(HERE, "..", "filters", "framework", "tests", "data", "small")
REFERENCE = "/usr/share/debian-reference"


def words(text):
    return {w.lower() for w in WORD.findall(text)}


class Paragraphs(HTMLParser):
    """The text blocks of a page and its tables (rows of cells)."""

    BLOCKS = {"p", "li", "dt", "dd", "h1", "h2", "h3", "h4", "pre", "title", "td", "th"}

    def __init__(self):
        super().__init__()
        self.blocks, self.tables, self.cur = [], [], []
        self.row, self.cell, self.in_cell = None, [], False

    def handle_starttag(self, tag, attrs):
        if tag in self.BLOCKS:
            self.flush()
        if tag == "table":
            self.tables.append([])
        elif tag == "tr" and self.tables:
            self.row = []
            self.tables[-1].append(self.row)
        elif tag in ("td", "th"):
            self.in_cell, self.cell = True, []

    def handle_endtag(self, tag):
        if tag in self.BLOCKS:
            self.flush()
        if tag in ("td", "th") and self.row is not None:
            self.row.append(" ".join("".join(self.cell).split()))
            self.in_cell = False

    def handle_data(self, data):
        self.cur.append(data)
        if self.in_cell:
            self.cell.append(data)

    def flush(self):
        t = " ".join("".join(self.cur).split())
        if t:
            self.blocks.append(t)
        self.cur = []


def soffice(args, outdir, files, home):
    os.makedirs(outdir, exist_ok=True)
    env = dict(os.environ, HOME=home)
    subprocess.run(["soffice", "--headless"] + args + ["--outdir", outdir] + files, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False, timeout=3600)


def fodp(paragraphs):
    """A flat presentation: eight paragraphs a slide."""
    esc = lambda s: html.escape(s, quote=False)
    slides = []
    for i in range(0, len(paragraphs), 8):
        body = "".join("<text:p>%s</text:p>" % esc(p) for p in paragraphs[i:i + 8])
        slides.append('<draw:page draw:name="s%d"><draw:frame svg:x="1cm" svg:y="1cm" svg:width="25cm" '
                      'svg:height="17cm"><draw:text-box>%s</draw:text-box></draw:frame></draw:page>' % (i, body))
    return ('<?xml version="1.0" encoding="UTF-8"?><office:document '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" '
            'office:mimetype="application/vnd.oasis.opendocument.presentation"><office:body>'
            '<office:presentation>%s</office:presentation></office:body></office:document>' % "".join(slides))


def make_corpus(root, pages):
    home = os.path.join(root, ".lohome")
    src = os.path.join(root, "src")
    os.makedirs(src, exist_ok=True)
    names = sorted(glob.glob(os.path.join(REFERENCE, "*.en.html")))[:pages]
    names += sorted(glob.glob(os.path.join(REFERENCE, "*.zh-tw.html")))[:pages]
    pages_html, tables_html, slides = [], [], []
    for f in names:
        base = os.path.basename(f).replace(".html", "").replace(".", "-")
        text = open(f, encoding="utf-8", errors="replace").read()
        text = re.sub(r"<img[^>]*>", "", text)  # pictures of the manual are outside the copy
        p = Paragraphs()
        p.feed(text)
        page = os.path.join(src, base + ".html")
        open(page, "w", encoding="utf-8").write(text)
        pages_html.append(page)
        rows = [r for t in p.tables for r in t if any(c for c in r)]
        if rows:
            tab = os.path.join(src, base + "-tables.html")
            body = "".join("<tr>%s</tr>" % "".join("<td>%s</td>" % html.escape(c) for c in r) for r in rows)
            open(tab, "w", encoding="utf-8").write('<html><head><meta charset="utf-8"></head><body><table>%s'
                                                   '</table></body></html>' % body)
            tables_html.append(tab)
        deck = os.path.join(src, base + "-slides.fodp")
        open(deck, "w", encoding="utf-8").write(fodp(p.blocks[:400]))
        open(deck + ".txt", "w", encoding="utf-8").write("\n".join(p.blocks[:400]))
        slides.append(deck)
    for ext, filt in (("doc", "doc:MS Word 97"), ("docx", "docx:MS Word 2007 XML"), ("odt", "odt:writer8"),
                      ("rtf", "rtf:Rich Text Format"), ("pdf", "pdf:writer_pdf_Export")):
        if not glob.glob(os.path.join(root, ext, "*")):
            soffice(["--infilter=HTML (StarWriter)", "--convert-to", filt], os.path.join(root, ext), pages_html, home)
    for ext, filt in (("xls", "xls:MS Excel 97"), ("xlsx", "xlsx:Calc MS Excel 2007 XML"), ("ods", "ods:calc8")):
        if not glob.glob(os.path.join(root, ext, "*")):
            soffice(["--infilter=HTML (StarCalc)", "--convert-to", filt], os.path.join(root, ext), tables_html, home)
    if not glob.glob(os.path.join(root, "ppt", "*")):
        soffice(["--convert-to", "ppt:MS PowerPoint 97"], os.path.join(root, "ppt"), slides, home)
    for f in ("one-word.doc", "link.doc", "picture-tables.doc"):
        shutil.copy(os.path.join(SMALL, f), os.path.join(root, "doc", "small-" + f))
    shutil.copy(os.path.join(SMALL, "formulas.xls"), os.path.join(root, "xls", "small-formulas.xls"))
    # LibreOffice's own text of each document.
    ref = os.path.join(root, "ref")
    os.makedirs(ref, exist_ok=True)
    for ext in ("doc", "docx", "odt", "rtf"):
        out = os.path.join(ref, ext)
        if not glob.glob(os.path.join(out, "*")):
            soffice(["--convert-to", "txt:Text (encoded):UTF8"], out, sorted(glob.glob(os.path.join(root, ext, "*"))), home)
    for ext in ("xls", "xlsx", "ods"):
        out = os.path.join(ref, ext)
        if not glob.glob(os.path.join(out, "*")):
            # Every sheet of a workbook, each to a file of its own (sheet -1).
            soffice(["--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"],
                    out, sorted(glob.glob(os.path.join(root, ext, "*"))), home)
    return root


def reference_text(root, kind, doc):
    base = os.path.splitext(os.path.basename(doc))[0]
    if kind == "pdf":
        return subprocess.run(["pdftotext", "-q", "-enc", "UTF-8", doc, "-"], capture_output=True).stdout.decode(
            "utf-8", "replace")
    if kind == "ppt":
        src = os.path.join(root, "src", base + ".fodp.txt")
        return open(src, encoding="utf-8").read() if os.path.exists(src) else ""
    if kind in ("xls", "xlsx", "ods"):
        parts = sorted(glob.glob(os.path.join(root, "ref", kind, glob.escape(base) + "*.csv")))
        return "\n".join(open(p, encoding="utf-8", errors="replace").read() for p in parts)
    p = os.path.join(root, "ref", kind, base + ".txt")
    return open(p, encoding="utf-8", errors="replace").read() if os.path.exists(p) else ""


class Served:
    """kvxdump in its serving mode, fed one document after another."""

    def __init__(self, dist, work):
        env = dict(os.environ, DOCPRESS_SERVE="1")
        self.work = work
        self.p = subprocess.Popen([os.path.join(dist, "kvxdump")], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, env=env, cwd=work)
        self.buf = b""
        assert self.field() == b"docpress serving 1"

    def field(self):
        while b"\0" not in self.buf:
            more = os.read(self.p.stdout.fileno(), 65536)
            if not more:
                raise EOFError
            self.buf += more
        f, self.buf = self.buf.split(b"\0", 1)
        return f

    def text(self, doc):
        out = os.path.join(self.work, "text")
        self.p.stdin.write(os.path.abspath(doc).encode() + b"\0" + out.encode() + b"\0")
        self.p.stdin.flush()
        status, _log = self.field(), self.field()
        data = open(out, "rb").read().decode("utf-8", "replace") if os.path.exists(out) else ""
        return data if status in (b"0", b"4") else ""

    def close(self):
        self.p.stdin.close()
        self.p.wait()


def without_header_cells(page):
    return re.sub(r"<th[ >].*?</th>", "<td></td>", page, flags=re.I | re.S)


def mail_text(dist, doc, work):
    out = os.path.join(work, "page.htm")
    if os.path.exists(out):
        os.remove(out)
    subprocess.run([os.path.join(dist, "docpress"), os.path.abspath(doc), out], cwd=work, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False, timeout=600)
    if not os.path.exists(out):
        return ""
    page = open(out, "rb").read().decode("big5", "replace")
    page = without_header_cells(page)
    page = re.sub(r"<(script|style)[^>]*>.*?</\1>", " ", page, flags=re.I | re.S)
    return html.unescape(re.sub(r"<[^>]*>", " ", page))


def before_text(kind, doc):
    argv = {"doc": ["catdoc", "-d", "utf-8", doc], "xls": ["xls2csv", "-d", "utf-8", doc],
            "ppt": ["catppt", "-d", "utf-8", doc], "pdf": ["pdftotext", "-q", "-enc", "UTF-8", doc, "-"]}.get(kind)
    if argv is None:
        return None
    return subprocess.run(argv, capture_output=True, timeout=600).stdout.decode("utf-8", "replace")


def build_time(dist, folder, work, runs):
    """Best wall time of whole index builds over the folder, and the summary line."""
    bin_dir = os.path.join(work, "bin-" + str(abs(hash(dist))))
    os.makedirs(bin_dir, exist_ok=True)
    for f in os.listdir(dist):
        link = os.path.join(bin_dir, f)
        if not os.path.lexists(link):
            os.symlink(os.path.join(dist, f), link)
    db = os.path.join(work, "db-" + str(abs(hash(dist))))
    ini = os.path.join(bin_dir, "vesprin.ini")
    if os.path.islink(ini):
        os.remove(ini)
    with open(ini, "w") as fh:
        fh.write("[VESPRIN]\n[INDEX]\n1=1\n[DB-1]\nHtmlDir=%s/\nWorkDir=%s/\n"
                 "LocalFileType=doc,docx,odt,rtf,pdf,xls,xlsx,ods,ppt\n" % (folder, db))
    best, summary = None, ""
    for _ in range(runs):
        shutil.rmtree(db, ignore_errors=True)
        start = time.monotonic()
        r = subprocess.run([os.path.join(bin_dir, "indexer"), "-w1", "-f10", "-x1"], capture_output=True)
        wall = time.monotonic() - start
        best = wall if best is None else min(best, wall)
        lines = [l for l in r.stdout.decode("latin-1").replace("\x1a", "").splitlines() if "documents indexed" in l]
        summary = lines[-1][2:] if lines else "(no summary)"
    return best, summary


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dist", required=True)
    ap.add_argument("--dist-before")
    ap.add_argument("--corpus")
    ap.add_argument("--pages", type=int, default=15)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--producers", action="store_true")
    a = ap.parse_args()
    if a.producers:
        return producers_main(a)
    root = a.corpus or tempfile.mkdtemp(prefix="qm-office-roads-")
    work = tempfile.mkdtemp(prefix="qm-office-work-")
    try:
        make_corpus(root, a.pages)
        served = Served(a.dist, work)
        kinds = ("doc", "docx", "odt", "rtf", "pdf", "xls", "xlsx", "ods", "ppt")
        print("%-5s %-8s %4s %14s %14s %14s %14s %6s" % ("kind", "road", "docs", "mean recall", "min recall",
                                                         "mean prec.", "min prec.", "empty"))
        worst = []
        for kind in kinds:
            docs = sorted(glob.glob(os.path.join(root, kind, "*." + kind)))
            stats = {}
            for doc in docs:
                want = words(reference_text(root, kind, doc))
                if not want:
                    continue
                texts = {"folder": served.text(doc), "mail": mail_text(a.dist, doc, work),
                         "kvxdump": subprocess.run([os.path.join(a.dist, "kvxdump"), "--text", "--by-content", doc],
                                                   capture_output=True, timeout=600).stdout.decode("utf-8", "replace")}
                before = before_text(kind, doc)
                if before is not None:
                    texts["before"] = before
                for road, text in texts.items():
                    got = words(text)
                    recall = len(got & want) / len(want)
                    precision = len(got & want) / len(got) if got else 0.0
                    s = stats.setdefault(road, [[], [], 0])
                    s[0].append(recall)
                    s[1].append(precision)
                    s[2] += not got
                    if road != "before" and (recall < 0.98 or precision < 0.97):
                        worst.append((kind, road, os.path.basename(doc), recall, precision))
            for road in ("folder", "mail", "kvxdump", "before"):
                if road not in stats:
                    continue
                r, p, empty = stats[road]
                print("%-5s %-8s %4d %13.1f%% %13.1f%% %13.1f%% %13.1f%% %6d" % (
                    kind, road, len(r), 100 * sum(r) / len(r), 100 * min(r), 100 * sum(p) / len(p), 100 * min(p),
                    empty))
            sys.stdout.flush()
        served.close()
        if worst:
            print("\nDocuments under 98% recall or 97% precision:")
            for kind, road, name, r, p in worst:
                print("  %-5s %-8s %-40s %6.1f%% %6.1f%%" % (kind, road, name, 100 * r, 100 * p))
        if a.dist_before:
            folder = os.path.join(work, "folder")
            os.makedirs(folder, exist_ok=True)
            for kind in kinds:
                for doc in glob.glob(os.path.join(root, kind, "*." + kind)):
                    shutil.copy(doc, folder)
            results = {"before": [], "after": []}
            for _ in range(a.runs):  # alternating, so a change of load meets both
                for name, dist in (("before", a.dist_before), ("after", a.dist)):
                    results[name].append(build_time(dist, folder, work, 1))
            n = len(os.listdir(folder))
            print("\nIndex builds over the folder of %d documents (best of %d):" % (n, a.runs))
            for name in ("before", "after"):
                best = min(t for t, _ in results[name])
                print("  %-6s %7.2f s  %5.1f docs/s  %s" % (name, best, n / best, results[name][-1][1]))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if not a.corpus and not a.keep:
            shutil.rmtree(root, ignore_errors=True)


def score(want, text):
    got = words(text)
    if not want:
        return None
    return len(got & want) / len(want), (len(got & want) / len(got) if got else 0.0)


def producers_main(a):
    sys.path.insert(0, HERE)
    import other_producers as op
    root = a.corpus or tempfile.mkdtemp(prefix="qm-producers-")
    work = tempfile.mkdtemp(prefix="qm-producers-work-")
    try:
        docs = op.make_corpus(root, a.pages, soffice)
        refs = {d: words(op.reference_text(root, p, d)) for p, d in docs}
        builds = [("after", a.dist)] + ([("before", a.dist_before)] if a.dist_before else [])
        results = {}  # (build, road, producer) -> [(doc, recall, precision)]
        for build, dist in builds:
            texts = {"folder": op.folder_road(dist, docs, os.path.join(work, "folder")),
                     "mail": op.mail_road(dist, docs, os.path.join(work, "mail")),
                     "kvxdump": {d: subprocess.run([os.path.join(dist, "kvxdump"), "--text", "--by-content", d],
                                                   capture_output=True, timeout=600).stdout.decode("utf-8", "replace")
                                 for _, d in docs}}
            for road, got in texts.items():
                for producer, d in docs:
                    s = score(refs[d], got.get(d, ""))
                    if s is not None:
                        results.setdefault((build, road, producer), []).append((d, s[0], s[1]))
        print("%-12s %-8s %4s %21s %21s %21s" % ("producer", "road", "docs", "mean recall", "min recall",
                                                "under 98%/97%"))
        for producer in op.PRODUCERS:
            for road in ("folder", "mail", "kvxdump"):
                cols = []
                for build, _ in builds:
                    rows = results.get((build, road, producer), [])
                    if not rows:
                        continue
                    under = sum(1 for _, r, p in rows if r < 0.98 or p < 0.97)
                    cols.append((build, len(rows), sum(r for _, r, _ in rows) / len(rows), min(r for _, r, _ in rows),
                                 sum(p for _, _, p in rows) / len(rows), min(p for _, _, p in rows), under))
                for build, n, mr, lr, mp, lp, under in cols:
                    print("%-12s %-8s %4d  %-6s recall %5.1f%% (min %5.1f%%) precision %5.1f%% (min %5.1f%%) "
                          "under %d" % (producer, road, n, build, 100 * mr, 100 * lr, 100 * mp, 100 * lp, under))
        for build, _ in builds:
            print("\n%s: documents under 98%% recall or 97%% precision:" % build)
            for (b, road, producer), rows in sorted(results.items()):
                for d, r, p in rows:
                    if b == build and (r < 0.98 or p < 0.97):
                        print("  %-12s %-8s %-40s %6.1f%% %6.1f%%" % (producer, road, os.path.basename(d), 100 * r,
                                                                     100 * p))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if not a.corpus and not a.keep:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
