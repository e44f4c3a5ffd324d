"""Documents other programs than LibreOffice wrote, and the roads read through whole index
builds; office_roads_compare.py --producers uses it.

The corpus (English and Traditional Chinese pages of the Debian Reference, man pages and
R's manuals as sources), one folder per producer:
  abiword     .rtf, .doc (RTF inside, as AbiWord writes it), .docx, .odt of the pages
  pandoc      .docx, .odt, .rtf of the pages
  python-docx .docx of the pages' paragraphs and tables, captions "Table 1" with U+00A0
  openpyxl, xlsxwriter, xlwt   workbooks of three sheets of the pages' table cells
  gnumeric    the openpyxl workbooks as Excel 97, Excel 95, .xlsx and .ods (ssconvert)
  groff       man pages as PDF (gropdf), one in two columns (-ms), one through PostScript
              and ghostscript
  wkhtmltopdf the pages as PDF
  r-manuals   R's manuals (r-doc-pdf), made by TeX
  debian-xls  the Excel workbooks of libspreadsheet-parseexcel-perl's examples
LibreOffice's text of each (its CSV of every sheet for workbooks; pdftotext for PDF) is
the reference. The producers are Debian packages (scripts/packages/optional/corpora.txt);
one that is missing is left out with a line that says so.

The roads, as a user's builds read them: the folder road is an index built by indexer -x1
over the corpus, the mail road one built by indexer -mail -ncl over a mailbox holding each
document as the attachment of a message of its own; each document's text is read back
from the index's fulltext.db (its paragraphs, in Big5). kvxdump --text is run per document.
"""
import email.message
import email.policy
import glob
import gzip
import html
import os
import random
import re
import shutil
import struct
import subprocess
import sys

DEBIAN_REFERENCE = "/usr/share/debian-reference"
MAN_PAGES = ("find", "bash", "tar", "gzip", "grep", "ssh", "apt-get", "cp")
R_MANUALS = "/usr/share/R/doc/manual"
PARSEEXCEL = "/usr/share/doc/libspreadsheet-parseexcel-perl/examples/sample/Excel"
MAIL_SUBJECT = "qmcorpus"


def have(tool):
    if shutil.which(tool):
        return True
    print("  (%s missing: its documents are left out)" % tool)
    return False


def run(argv, limit=300, **kw):
    """Runs a producer; false when it ran past its limit (stopped, its document left out)."""
    try:
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False, timeout=limit, **kw)
        return True
    except subprocess.TimeoutExpired:
        print("  (%s ran past %d s)" % (" ".join(argv), limit))
        return False


def pages(count):
    """The smallest pages of each language (AbiWord takes minutes over the largest)."""
    names = []
    for lang in ("en", "zh-tw"):
        found = [f for f in glob.glob(os.path.join(DEBIAN_REFERENCE, "*.%s.html" % lang))
                 if not os.path.basename(f).startswith("index")]
        names += sorted(found, key=lambda f: (os.path.getsize(f), f))[:count]
    return names


def page_source(src, page):
    """The page without its pictures, beside the corpus."""
    out = os.path.join(src, os.path.basename(page).replace(".html", "").replace(".", "-") + ".html")
    if not os.path.exists(out):
        text = open(page, encoding="utf-8", errors="replace").read()
        open(out, "w", encoding="utf-8").write(re.sub(r"<img[^>]*>", "", text))
    return out


def paragraphs_and_tables(page):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from office_roads_compare import Paragraphs
    p = Paragraphs()
    p.feed(open(page, encoding="utf-8", errors="replace").read())
    rows = [r for t in p.tables for r in t if any(c for c in r)]
    return p.blocks, rows


def text_documents(root, sources):
    for name in sources:
        base = os.path.splitext(os.path.basename(name))[0]
        if have("abiword"):
            for ext in ("rtf", "doc", "docx", "odt"):
                out = os.path.join(root, "abiword", base + "." + ext)
                if os.path.exists(out + ".timeout"):
                    break
                if not os.path.exists(out):
                    os.makedirs(os.path.dirname(out), exist_ok=True)
                    # AbiWord loops over some pages: the page's other formats are left out
                    # too, in later runs as well.
                    if not run(["abiword", "--to=" + out, name], 60):
                        if os.path.exists(out):
                            os.remove(out)
                        open(out + ".timeout", "w").close()
                        break
        if have("pandoc"):
            for ext in ("docx", "odt", "rtf"):
                out = os.path.join(root, "pandoc", base + "." + ext)
                if not os.path.exists(out):
                    os.makedirs(os.path.dirname(out), exist_ok=True)
                    run(["pandoc", "-s", "-f", "html", "-o", out, name])
        out = os.path.join(root, "python-docx", base + ".docx")
        if not os.path.exists(out):
            try:
                import docx
            except ImportError:
                print("  (python3-docx missing)")
                continue
            blocks, rows = paragraphs_and_tables(name)
            d = docx.Document()
            for n, b in enumerate(blocks[:300]):
                d.add_paragraph(b)
                if n % 40 == 39:
                    d.add_paragraph("Table\u00a0%d.%d" % (n // 40, n % 7))  # a caption, as Word writes it
            cells = [r for r in rows if len(r) >= 2][:60]
            if cells:
                t = d.add_table(rows=len(cells), cols=2)
                for i, r in enumerate(cells):
                    t.cell(i, 0).text, t.cell(i, 1).text = r[0], r[1]
            os.makedirs(os.path.dirname(out), exist_ok=True)
            d.save(out)


def sheet_rows(sources):
    """Three sheets of text cells and whole numbers from the pages' tables."""
    cells = []
    for name in sources:
        _, rows = paragraphs_and_tables(name)
        cells += [r[:4] for r in rows if r]
    random.Random(86).shuffle(cells)
    third = max(1, len(cells) // 3)
    return [cells[i * third:(i + 1) * third][:200] for i in range(3)]


def workbooks(root, sources):
    sheets = sheet_rows(sources)
    try:
        import openpyxl
        import xlsxwriter
        import xlwt
    except ImportError as e:
        print("  (%s missing: workbooks left out)" % e)
        return
    out = os.path.join(root, "openpyxl", "book.xlsx")
    if not os.path.exists(out):
        os.makedirs(os.path.dirname(out), exist_ok=True)
        wb = openpyxl.Workbook()
        for n, rows in enumerate(sheets):
            ws = wb.active if n == 0 else wb.create_sheet()
            ws.title = "sheet%d" % n
            for r in rows:
                ws.append(list(r) + [len(r) * 7 + n])
        wb.save(out)
    out = os.path.join(root, "xlsxwriter", "book.xlsx")
    if not os.path.exists(out):
        os.makedirs(os.path.dirname(out), exist_ok=True)
        wb = xlsxwriter.Workbook(out)
        for n, rows in enumerate(sheets):
            ws = wb.add_worksheet("sheet%d" % n)
            for i, r in enumerate(rows):
                for j, c in enumerate(list(r) + [len(r) * 7 + n]):
                    ws.write(i, j, c)
        wb.close()
    out = os.path.join(root, "xlwt", "book.xls")
    if not os.path.exists(out):
        os.makedirs(os.path.dirname(out), exist_ok=True)
        wb = xlwt.Workbook(encoding="utf-8")
        for n, rows in enumerate(sheets):
            ws = wb.add_sheet("sheet%d" % n)
            for i, r in enumerate(rows):
                for j, c in enumerate(list(r) + [len(r) * 7 + n]):
                    ws.write(i, j, c[:32767] if isinstance(c, str) else c)
        wb.save(out)
    if have("ssconvert"):
        book = os.path.join(root, "openpyxl", "book.xlsx")
        for ext, exporter in (("xls", "Gnumeric_Excel:excel_biff8"), ("95.xls", "Gnumeric_Excel:excel_biff7"),
                              ("xlsx", "Gnumeric_Excel:xlsx"), ("ods", "Gnumeric_OpenCalc:odf")):
            out = os.path.join(root, "gnumeric", "book-" + ext.replace(".", "-") + "." + ext.split(".")[-1])
            if not os.path.exists(out):
                os.makedirs(os.path.dirname(out), exist_ok=True)
                run(["ssconvert", "-T", exporter, book, out])
    if os.path.isdir(PARSEEXCEL):
        os.makedirs(os.path.join(root, "debian-xls"), exist_ok=True)
        for f in sorted(glob.glob(os.path.join(PARSEEXCEL, "*.xls"))):
            shutil.copy(f, os.path.join(root, "debian-xls"))


def pdfs(root, sources):
    folder = os.path.join(root, "groff")
    os.makedirs(folder, exist_ok=True)
    if have("groff"):
        for page in MAN_PAGES:
            out = os.path.join(folder, "man-%s.pdf" % page)
            path = subprocess.run(["man", "-w", page], capture_output=True, text=True).stdout.strip()
            if not path or os.path.exists(out):
                continue
            src = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
            with open(out, "wb") as f:
                subprocess.run(["groff", "-Tpdf", "-man"], input=src, stdout=f, stderr=subprocess.DEVNULL)
            if page == "bash" and have("ps2pdf"):
                ps = subprocess.run(["groff", "-Tps", "-man"], input=src, capture_output=True).stdout
                subprocess.run(["ps2pdf", "-", os.path.join(folder, "ps-bash.pdf")], input=ps,
                               stderr=subprocess.DEVNULL)
        out = os.path.join(folder, "two-columns.pdf")
        path = subprocess.run(["man", "-w", "find"], capture_output=True, text=True).stdout.strip()
        if path and not os.path.exists(out):
            src = (gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()).decode()
            body = [l for l in src.splitlines() if l and not l.startswith((".", "'"))]
            ms = ".2C\n.PP\n" + "\n".join(re.sub(r"\\f[BIRP]|\\-", "", l) for l in body[100:400]) + "\n"
            with open(out, "wb") as f:
                subprocess.run(["groff", "-Tpdf", "-ms"], input=ms.encode(), stdout=f, stderr=subprocess.DEVNULL)
    if have("wkhtmltopdf"):
        for name in sources:
            out = os.path.join(root, "wkhtmltopdf", os.path.splitext(os.path.basename(name))[0] + ".pdf")
            if not os.path.exists(out):
                os.makedirs(os.path.dirname(out), exist_ok=True)
                run(["wkhtmltopdf", "-q", name, out])
    if os.path.isdir(R_MANUALS):
        os.makedirs(os.path.join(root, "r-manuals"), exist_ok=True)
        for name in ("R-FAQ.pdf", "R-intro.pdf", "R-data.pdf", "R-admin.pdf"):
            if os.path.exists(os.path.join(R_MANUALS, name)):
                shutil.copy(os.path.join(R_MANUALS, name), os.path.join(root, "r-manuals"))


PRODUCERS = ("abiword", "pandoc", "python-docx", "openpyxl", "xlsxwriter", "xlwt", "gnumeric", "debian-xls",
             "groff", "wkhtmltopdf", "r-manuals")
SHEETS = (".xls", ".xlsx", ".ods")


def make_corpus(root, count, soffice):
    """Makes what is missing of the corpus and the references; returns [(producer, path)]."""
    src = os.path.join(root, "src")
    os.makedirs(src, exist_ok=True)
    sources = [page_source(src, p) for p in pages(count)]
    text_documents(root, sources)
    workbooks(root, sources)
    pdfs(root, sources)
    docs = [(p, f) for p in PRODUCERS for f in sorted(glob.glob(os.path.join(root, p, "*")))
            if os.path.getsize(f) and not f.endswith(".timeout")]
    home = os.path.join(root, ".lohome")
    for producer in PRODUCERS:
        mine = [f for p, f in docs if p == producer and not f.endswith(".pdf")]
        out = os.path.join(root, "ref", producer)
        texts = [f for f in mine if not f.endswith(SHEETS)]
        books = [f for f in mine if f.endswith(SHEETS)]
        if texts and not os.path.isdir(out + "/txt"):
            soffice(["--convert-to", "txt:Text (encoded):UTF8"], out + "/txt", texts, home)
        if books and not os.path.isdir(out + "/csv"):
            soffice(["--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"],
                    out + "/csv", books, home)
    return docs


def reference_text(root, producer, doc):
    if doc.endswith(".pdf"):
        return subprocess.run(["pdftotext", "-q", "-enc", "UTF-8", doc, "-"], capture_output=True).stdout.decode(
            "utf-8", "replace")
    base = os.path.splitext(os.path.basename(doc))[0]
    if doc.endswith(SHEETS):
        parts = sorted(glob.glob(os.path.join(root, "ref", producer, "csv", glob.escape(base) + "*.csv")))
        return "\n".join(open(p, encoding="utf-8", errors="replace").read() for p in parts)
    p = os.path.join(root, "ref", producer, "txt", base + ".txt")
    return open(p, encoding="utf-8", errors="replace").read() if os.path.exists(p) else ""


def fulltext(db):
    """{path: text} of every document of an index folder (its paragraphs, one a line)."""
    cross = open(os.path.join(db, "cross.db"), "rb").read()
    full = open(os.path.join(db, "fulltext.db"), "rb").read()
    paths = open(os.path.join(db, "path.db"), "rb").read()
    out = {}
    for i in range(len(cross) // 8):
        at, path_at = struct.unpack_from("<II", cross, i * 8)
        path = paths[path_at:paths.index(b"\0", path_at)].decode("utf-8", "replace")
        count = struct.unpack_from("<H", full, at)[0]
        lines = []
        for k in range(count):
            p = struct.unpack_from("<I", full, at + 2 + 4 * k)[0]
            length = struct.unpack_from("<H", full, p + 2)[0]
            lines.append(full[p + 4:p + 4 + length].decode("big5", "replace"))
        out[path] = "\n".join(lines)
    return out


def program_folder(dist, folder, section):
    os.makedirs(folder, exist_ok=True)
    for f in os.listdir(dist):
        if f != "vesprin.ini" and not os.path.lexists(os.path.join(folder, f)):
            os.symlink(os.path.join(os.path.abspath(dist), f), os.path.join(folder, f))
    with open(os.path.join(folder, "vesprin.ini"), "w") as ini:
        ini.write("[VESPRIN]\n[INDEX]\n1=1\n[DB-1]\nWorkDir=%s/db/\n%s" % (folder, section))


def folder_road(dist, docs, work):
    """{document: text} through indexer -x1 over a folder of links to the documents."""
    shutil.rmtree(work, ignore_errors=True)
    folder = os.path.join(work, "docs")
    os.makedirs(folder)
    names = {}
    for producer, doc in docs:
        name = "%s--%s" % (producer, os.path.basename(doc))
        shutil.copy(doc, os.path.join(folder, name))
        names[name] = doc
    exts = sorted({os.path.splitext(d)[1][1:] for _, d in docs})
    prog = os.path.join(work, "prog")
    program_folder(dist, prog, "HtmlDir=%s/\nLocalFileType=%s\n" % (folder, ",".join(exts)))
    run([os.path.join(prog, "indexer"), "-x1"])
    texts = {}
    for path, text in fulltext(os.path.join(prog, "db")).items():
        name = os.path.basename(path)
        if name in names:
            texts[names[name]] = text
    return texts


def mail_road(dist, docs, work):
    """{document: text} through indexer -mail -ncl over a mailbox, a message a document."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    mbox = os.path.join(work, "corpus.mbox")
    policy = email.policy.default.clone(linesep="\n")
    with open(mbox, "wb") as out:
        for n, (producer, doc) in enumerate(docs):
            m = email.message.EmailMessage(policy=policy)
            m["From"] = "%s <%s@example.com>" % (MAIL_SUBJECT, MAIL_SUBJECT)
            m["Subject"] = "%s %d" % (MAIL_SUBJECT, n)
            m.set_content("%s\n" % MAIL_SUBJECT)
            m.add_attachment(open(doc, "rb").read(), maintype="application", subtype="octet-stream",
                             filename="%s-%d%s" % (MAIL_SUBJECT, n, os.path.splitext(doc)[1]))
            out.write(b"From - Mon Mar 13 10:00:00 2000\n" + m.as_bytes(policy=policy) + b"\n")
    prog = os.path.join(work, "prog")
    program_folder(dist, prog, "HtmlDir=%s\nMail=1\nDataInputPort=%s/postbridge.dll;%s;%s/db/\n" % (mbox, prog, mbox, prog))
    run([os.path.join(prog, "indexer"), "-mail", "-ncl", "-x1"])
    texts = {}
    for _, text in fulltext(os.path.join(prog, "db")).items():
        m = re.search(MAIL_SUBJECT + r" (\d+)", text)
        if m and int(m.group(1)) < len(docs):
            # The message's own words (subject, sender, body, the attachment's name) are no
            # text of the document.
            texts[docs[int(m.group(1))][1]] = re.sub(MAIL_SUBJECT + r"[-\w.@]*( \d+)?", " ", text)
    return texts
