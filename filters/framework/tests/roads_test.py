#!/usr/bin/env python3
"""The smallest documents of other producers whose words a road once lost or ran
together, read on every road and searched: kvxdump --text; the folder road (an index
built with indexer -x1, searched with the searcher program); the mail road (each
document attached to a message of its own in a mailbox, indexed with indexer -mail -ncl
through libpostbridge.so and docpress, searched the same way).

  merged.rtf   AbiWord's table: a tall cell over a continuation (\\clvmrg) that holds
               "zebrafish"; LibreOffice shows it
  nbsp.rtf     zebra\\~quokka: a no-break space between two words
  nbsp.docx    the same with U+00A0 in the text, as python-docx writes captions
  sheets.xlsx  sheet 1 "alpha", sheet 2 "zebrafish"
  hyphen.pdf   "deliber-" at a line end and "ately" on the next line (pdftotext finds
               "deliberately"); the document cannot tell a broken word from a compound,
               so its halves are found too

The oracle is the rule in words: each word below finds exactly the documents listed, and
the words run together find none. Skipped (exit 77) while DIST_DIR lacks a program.

    roads_test.py DIST_DIR
"""
import email.message
import io
import email.policy
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

DIST = None
SKIP = 77
PROGRAMS = ("indexer", "searcher", "kvxdump", "docpress", "docpress.tpt", "libkvx.so", "libkvxpdf.so",
            "libkvxzip.so", "libpagecast.so", "libpostbridge.so", "big5.dat", "big5.ref", "search_result.htm",
            "search_next.htm", "zero_hit.htm", "error.htm")

MERGED_RTF = (b"{\\rtf1\\ansi\n\\trowd\\clvmgf\\cellx2000\\cellx4000\\pard\\intbl alpha\\cell beta\\cell\\row\n"
              b"\\trowd\\clvmrg\\cellx2000\\cellx4000\\pard\\intbl zebrafish\\cell gamma\\cell\\row\n"
              b"\\pard after\\par}\n")
NBSP_RTF = b"{\\rtf1\\ansi zebra\\~quokka\\par}"

# Each word and the documents that hold it; the joined forms are held by none.
WANT = {
    "zebrafish": {"merged.rtf", "sheets.xlsx"},
    "gamma": {"merged.rtf"},
    "quokka": {"nbsp.rtf", "nbsp.docx"},
    "zebra": {"nbsp.rtf", "nbsp.docx"},
    "zebraquokka": set(),
    "alpha": {"merged.rtf", "sheets.xlsx"},
    "alphazebrafish": set(),
    "deliberately": {"hyphen.pdf"},
    "deliber": {"hyphen.pdf"},
    "ately": {"hyphen.pdf"},
    "chosen": {"hyphen.pdf"},
}


def docx(text):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" '
                   'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/'
                   'officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr("word/document.xml", '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.'
                   'org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>%s</w:t></w:r></w:p></w:body>'
                   '</w:document>' % text)
    return out.getvalue()


def xlsx(sheets):
    ns = ('xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
          'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-'
                   'officedocument.spreadsheetml.sheet.main+xml"/></Types>')
        z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/'
                   'officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml", '<workbook %s><sheets>%s</sheets></workbook>' % (ns, "".join(
            '<sheet name="s%d" sheetId="%d" r:id="r%d"/>' % (n, n, n) for n in range(1, len(sheets) + 1))))
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/'
                   '2006/relationships">%s</Relationships>' % "".join(
                       '<Relationship Id="r%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                       'relationships/worksheet" Target="worksheets/s%d.xml"/>' % (n, n)
                       for n in range(1, len(sheets) + 1)))
        for n, text in enumerate(sheets, 1):
            z.writestr("xl/worksheets/s%d.xml" % n, '<worksheet %s><sheetData><row r="1"><c r="A1" t="inlineStr">'
                       '<is><t>%s</t></is></c></row></sheetData></worksheet>' % (ns, text))
    return out.getvalue()


def pdf(lines):
    """A one-page PDF showing the lines one under the other in Helvetica."""
    content = "BT /F1 12 Tf 72 720 Td 14 TL " + " ".join("(%s) '" % l for l in lines) + " ET"
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               "/Resources << /Font << /F1 5 0 R >> >> >>",
               "<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out, offsets = b"%PDF-1.4\n", []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (n, body.encode())
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def documents():
    return {"merged.rtf": MERGED_RTF, "nbsp.rtf": NBSP_RTF, "nbsp.docx": docx("zebra\u00a0quokka"),
            "sheets.xlsx": xlsx(["alpha", "zebrafish"]), "hyphen.pdf": pdf(["The value was deliber-", "ately chosen."])}


def words(text):
    return {w.lower() for w in re.findall(r"[A-Za-z0-9]+", text)}


class Roads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="qm-roads-")
        cls.root = cls.tmp.name + "/"
        cls.docs = documents()
        os.makedirs(cls.root + "docs")
        for name, data in cls.docs.items():
            with open(cls.root + "docs/" + name, "wb") as f:
                f.write(data)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def program_folder(self, name, section):
        """A program folder of links to the dist with its vesprin.ini."""
        folder = self.root + name + "/"
        os.makedirs(folder)
        for p in PROGRAMS:
            os.symlink(os.path.join(DIST, p), folder + p)
        with open(folder + "vesprin.ini", "w") as ini:
            ini.write("[VESPRIN]\nSearcher=/cgi-bin/searcher\nHomePage=/\nSystemAdm=a@b\n"
                      "TmplFirstQuery=search_result.htm\nTmplNextQuery=search_next.htm\nTmplZeroHit=zero_hit.htm\n"
                      "TmplError=error.htm\n[INDEX]\n1=1\n[DB-1]\nWorkDir=%sdb/\n%s" % (folder, section))
        return folder

    def search(self, folder, word):
        env = {"REQUEST_METHOD": "GET", "QUERY_STRING": "s=1&p=%s&a=100" % word}
        return subprocess.run([folder + "searcher"], env=env, capture_output=True, check=True).stdout

    def test_kvxdump_text(self):
        for name in self.docs:
            text = subprocess.run([os.path.join(DIST, "kvxdump"), "--text", self.root + "docs/" + name],
                                  capture_output=True, check=True).stdout.decode("utf-8")
            for word, holders in WANT.items():
                self.assertEqual(word in words(text), name in holders, "%s in %s: %r" % (word, name, text))

    def test_pdftotext_agrees(self):
        text = subprocess.run(["pdftotext", self.root + "docs/hyphen.pdf", "-"], capture_output=True,
                              check=True).stdout.decode()
        self.assertIn("deliberately", words(text))

    def test_folder_road(self):
        folder = self.program_folder("folder", "HtmlDir=%sdocs/\nHomeUrl=/docs/\nLocalFileType=rtf,docx,xlsx,pdf\n"
                                     % self.root)
        subprocess.run([folder + "indexer", "-x1"], capture_output=True, check=True)
        for word, holders in WANT.items():
            page = self.search(folder, word)
            found = {n for n in self.docs if ("/docs/" + n).encode() in page}
            self.assertEqual(found, holders, word)

    def test_mail_road(self):
        mbox = self.root + "attached.mbox"
        names = sorted(self.docs)
        policy = email.policy.default.clone(linesep="\n")
        with open(mbox, "wb") as out:
            for n, name in enumerate(names):
                m = email.message.EmailMessage(policy=policy)
                m["From"] = "Sam <sam@example.com>"
                m["Subject"] = "attachment %d" % n
                m.set_content("see the attachment\n")
                m.add_attachment(self.docs[name], maintype="application", subtype="octet-stream", filename=name)
                out.write(b"From - Mon Mar 13 10:00:00 2000\n" + m.as_bytes(policy=policy) + b"\n")
        folder = self.program_folder("mail", "HtmlDir=%s\nMail=1\nDataInputPort=%spostbridge.dll;%s;%sdb/\n"
                                     % (mbox, self.root + "mail/", mbox, self.root + "mail/"))
        subprocess.run([folder + "indexer", "-mail", "-ncl", "-x1"], capture_output=True, check=True)
        for word, holders in WANT.items():
            page = self.search(folder, word)
            found = {n for i, n in enumerate(names) if b"attachment %d<" % i in page}
            self.assertEqual(found, holders, word)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: roads_test.py DIST_DIR")
    DIST = os.path.abspath(sys.argv.pop(1))
    if not all(os.path.exists(os.path.join(DIST, p)) for p in PROGRAMS):
        print("skipped: %s lacks a program of the roads" % DIST)
        sys.exit(SKIP)
    unittest.main()
