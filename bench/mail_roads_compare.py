#!/usr/bin/env python3
"""Both mail roads against Python's email package, through the real indexer.

Corpora (each message with LF line ends, written to one mailbox in the mboxrd way):
  cpython  CPython's email test messages (libpython3.11-testsuite)
  shapes   our own shapes: the mail fixtures (mail/tests/fixtures: the .eml files and the
           40 messages of unix.mbox), the messages Python's email package writes
           (mail/tests/oracle_test.py) and the smallest messages of the end-to-end test
           (indexer/tests/mail_search_oracle_test.py)
  debian   real messages shipped in Debian packages (scripts/setup corpora): the test data
           of enmime, flufl.bounce, hyperkitty, django-mailman3 and dkimpy, the examples of
           FuzzyOCR and SpamAssassin, and clamav-testfiles' mail
Each mailbox is indexed with `indexer -mail -ncl` (attachments on, converted by docpress)
on two roads:
  mailbox  libpostbridge.so reading the mailbox file
  store    libpostbridge.so reading a mail-client store through libmboxpull.so, the
           mailbox being one of the store's mbox folders
and read by pbdrive on both roads too. Prints, per corpus:
  - whether the two roads give the same pages (pbdrive's page texts, its MailProperty.db,
    AttachIdx.db and AttachInfo.db), the same database files (every index file and side
    file the indexer writes) and the same saved attachments, byte for byte (the
    converter's log but for the folders' paths in it);
  - per road: the messages, Python's body words and the words lost, by cause. Python's
    body words are the words (\\w+) that Big5 can hold of the text a reader sees (every
    plain-text part without a file name, or else the first HTML part; the reader_text of
    mail/mboxpull/tests/store_oracle_test.py). A word is lost when the message's indexed
    text lacks it: its paragraphs from the body on, the attachment sections included, as
    the viewer (marker) shows them.
Causes of a lost word:
  western   it stands in a text part whose 8-bit bytes are no UTF-8 and whose charset is
            undeclared or Western (Latin-1, Windows-1252, ...): such text is read as Big5,
            as the gateway's rule says
  unknown   it stands in a part of a charset Python does not know either (Python's text
            is its guess: Latin-1)
  uuencode  it stands in a uuencoded block of a plain body (Python keeps the block's
            lines as text; the gateway makes the block an attachment of its own)
  tags      it is no word of the HTML as a browser shows it (Python's reader text drops
            tags with a blank between, and keeps style sheets)
  label     it stands in a part labelled base64 that is no base64 (an alert's plain text):
            Python decodes the text's lines joined without their line ends, as base64
            (giving bytes of no meaning) or, where that fails, as they stand (two words
            of adjacent lines run together); the gateway reads the text as it stands
  invalid   it stands beside bytes the part's charset does not hold, which Python reads as
            a replacement character; the gateway's reading (GBK for a "gb2312" label, as
            mailers mean it) takes such a byte and the next one as one character
  status    it stands in a delivery status (no text part: Python's reader text walks
            into its header blocks)
  other     anything else: listed with --show
With --dist-before, an older build's dist/ is measured the same way (lost words only).

  bench/mail_roads_compare.py --dist DIR [--dist-before DIR] [--corpus cpython,shapes,debian]
                              [--show] [--keep]

Installs nothing: scripts/setup corpora installs the Debian packages. Not a test.
"""
import argparse
import collections
import email
import email.policy
import filecmp
import glob
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.join(HERE, "..")
sys.path.insert(0, os.path.join(REPO, "mail", "mboxpull", "tests"))
sys.path.insert(0, os.path.join(REPO, "mail", "tests"))
sys.path.insert(0, os.path.join(REPO, "mail", "tests", "tools"))
sys.path.insert(0, os.path.join(REPO, "indexer", "tests"))
from store_oracle_test import reader_text  # noqa: E402
from pbdrive_records import records  # noqa: E402
from private_mbox import private_mbox  # noqa: E402

PROGRAMS = ("indexer", "searcher", "marker", "docpress", "docpress.tpt", "libpostbridge.so", "libmboxpull.so",
            "big5.dat", "big5.ref", "search_result.htm", "search_next.htm", "zero_hit.htm", "error.htm")
WESTERN = re.compile(r"^(us-ascii|ascii|iso-8859-\d+|iso8859-\d+|latin-?\d|windows-125\d|cp125\d|cp850|"
                     r"unknown-8bit|x-unknown|x-user-defined)$")
SEPARATOR = b"From - Mon Mar 13 10:00:00 2000\n"
# Words: runs of letters, digits and "_", and of the private-use characters that glibc's
# CP950 gives back for the Big5 characters it only writes (Cyrillic, for one).
WORD = re.compile(r"[\w\ue000-\uf8ff]+")
UUBLOCK = re.compile(r"(?ms)^begin [0-7]{3} .*?(^end$|\Z)")
HTML_START = re.compile(r"^\s*<(!doctype html|html|head|body|meta|style|div|p|span|table|font|br|center|"
                        r"blockquote|pre|title)[\s/>]", re.I)

DEBIAN = [
    "/usr/share/gocode/src/github.com/jhillyerd/enmime/testdata/mail/*.raw",
    "/usr/share/gocode/src/github.com/jhillyerd/enmime/testdata/low-quality/*.raw",
    "/usr/lib/python3/dist-packages/flufl/bounce/tests/data/*.txt",
    "/usr/lib/python3/dist-packages/hyperkitty/tests/testdata/*.txt",
    "/usr/lib/python3/dist-packages/django_mailman3/tests/testdata/*.txt",
    "/usr/lib/python3/dist-packages/dkim/tests/data/*.msg",
    "/usr/lib/python3/dist-packages/dkim/tests/data/*.message",
    "/usr/share/doc/fuzzyocr/examples/*.eml",
    "/usr/share/doc/spamassassin/examples/sample-*.txt",
    "/usr/share/clamav-testfiles/clam.mail",
]


def words(text):
    return set(WORD.findall(text))


class Big5:
    """The system's Big5: glibc's CP950, which iconv uses for every conversion. Python's
    own cp950 codec differs from it (Cyrillic, for one), so texts are compared through
    glibc's table: Big5 bytes read back by it, and Python's words written by it."""

    def __init__(self):
        pairs = [bytes([lead, trail]) for lead in range(0x81, 0xFF)
                 for trail in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))]
        lines = iconv(b"\n".join(pairs), "CP950", "UTF-8").split(b"\n")
        self.read = {p: line.decode() for p, line in zip(pairs, lines) if line}
        self.written = {}

    def decode(self, data):
        """Big5 bytes as text; what the table does not hold is a blank."""
        out, i = [], 0
        while i < len(data):
            c = data[i]
            if c < 0x80:
                out.append(chr(c))
                i += 1
            elif i + 1 < len(data) and data[i:i + 2] in self.read:
                out.append(self.read[data[i:i + 2]])
                i += 2
            else:
                out.append(" ")
                i += 1
        return "".join(out)

    def learn(self, texts):
        """Learns how the system writes each character of the texts in Big5."""
        chars = sorted({c for t in texts for c in t if ord(c) >= 0x80} - set(self.written))
        if chars:
            lines = iconv("\n".join(chars).encode("utf-8", "surrogatepass"), "UTF-8", "CP950").split(b"\n")
            self.written.update((c, line) for c, line in zip(chars, lines))

    def words(self, text):
        """The words of a text that the system's Big5 holds, as the system reads them back."""
        out = set()
        for w in words(text):
            data = b"".join(self.written.get(c, b"") if ord(c) >= 0x80 else c.encode() for c in w)
            if all(ord(c) < 0x80 or self.written.get(c) for c in w):
                out.add(self.decode(data))
        return out


def iconv(data, source, target):
    """Converted line by line; a character the target lacks leaves its line without it."""
    return subprocess.run(["iconv", "-c", "-f", source, "-t", target], input=data, capture_output=True).stdout


def is_message(raw):
    """Whether a file is a mail message: its first line is a header field or a From_ line."""
    first = raw.split(b"\n", 1)[0]
    return bool(re.match(rb"^(From |[A-Za-z][A-Za-z0-9-]*:)", first)) and b"\n\n" in raw.replace(b"\r\n", b"\n")


def lf(raw):
    raw = raw.replace(b"\r\n", b"\n")
    if raw.startswith(b"From "):  # a From_ line of its own: the mailbox gives the separator
        raw = raw.split(b"\n", 1)[1]
    return raw if raw.endswith(b"\n") else raw + b"\n"


def corpus_cpython():
    files = sorted(glob.glob("/usr/lib/python3.11/test/test_email/data/msg_*.txt"))
    return [(os.path.basename(f), open(f, "rb").read()) for f in files]


def corpus_shapes():
    import mail_search_oracle_test
    import oracle_test
    fixtures = os.path.join(REPO, "mail", "tests", "fixtures")
    out = [(os.path.basename(f), open(f, "rb").read()) for f in sorted(glob.glob(os.path.join(fixtures, "*.eml")))]
    with private_mbox(os.path.join(fixtures, "unix.mbox")) as box:
        out += [("unix.mbox %d" % (n + 1), box.get_bytes(key)) for n, key in enumerate(box.keys())]
    out += [("written: " + label, raw) for label, raw in oracle_test.python_written()]
    out += [("smallest %d" % (n + 1), raw) for n, (raw, _) in enumerate(mail_search_oracle_test.smallest_messages())]
    return out


def corpus_debian():
    out = []
    for pattern in DEBIAN:
        for f in sorted(glob.glob(pattern)):
            with open(f, "rb") as fh:
                raw = fh.read()
            if is_message(raw):
                out.append((f.split("/")[-3] + "/" + os.path.basename(f) if "/tests/" in f else f, raw))
    return out


CORPORA = {"cpython": corpus_cpython, "shapes": corpus_shapes, "debian": corpus_debian}


def write_mailbox(path, raws):
    """The messages one after another, each behind a From_ line and a blank line; body lines
    that begin with (quoted) "From " get one more ">", which the reader takes off."""
    with open(path, "wb") as fh:
        for raw in raws:
            fh.write(SEPARATOR + re.sub(rb"(?m)^(>*From )", rb">\1", raw) + b"\n")


class Layout:
    """A program folder holding the dist's programs and a vesprin.ini whose database 1 is a
    mail database of the mailbox, read from the file or through the store."""

    def __init__(self, dist, root, mbox, store):
        self.root, self.store = root + "/", store
        os.makedirs(root)
        for name in PROGRAMS:
            os.symlink(os.path.join(dist, name), self.root + name)
        self.db = self.root + "db/"
        source = f"outlook:{os.path.basename(mbox)};{self.db};{mbox}" if store else f"{mbox};{self.db}"
        with open(self.root + "vesprin.ini", "w") as ini:
            ini.write("[VESPRIN]\nSearcher=/cgi-bin/searcher\nHomePage=/\nSystemAdm=a@b\n"
                      "TmplFirstQuery=search_result.htm\nTmplNextQuery=search_next.htm\n"
                      "TmplZeroHit=zero_hit.htm\nTmplError=error.htm\n[INDEX]\n1=1\n[DB-1]\n"
                      f"WorkDir={self.db}\nHtmlDir={mbox}\nMail=1\n"
                      f"DataInputPort={self.root}postbridge.dll;{source}\n")

    def env(self):
        return dict(os.environ, MBOXPULL_STORE=self.store) if self.store else dict(os.environ)

    def build(self):
        run = subprocess.run([self.root + "indexer", "-mail", "-ncl", "-x1"], capture_output=True, env=self.env())
        summary = run.stdout.decode("utf-8", "replace").strip().rsplit("\n", 1)[-1]
        if run.returncode != 0 or "documents indexed" not in summary:
            sys.exit("mail_roads_compare: the build failed: %s %s" % (summary, run.stderr[-2000:]))
        return summary

    def text(self, document, big5):
        """The message's indexed text from the body on, as marker shows it."""
        env = {"REQUEST_METHOD": "GET", "QUERY_STRING": "s=1&i=%d&p=NULL&k=2" % document}
        page = subprocess.run([self.root + "marker"], env=env, capture_output=True).stdout
        start = page.find(b"<BODY>\r\n")
        end = page.rfind(b"</BODY>")
        if start < 0 or end < start:
            return ""
        paragraphs = page[start + 8:end].replace(b"<BR>\r\n", b"").split(b"\r\n")
        text = b"\n".join(p[3:] if p.startswith(b"<P>") else p for p in paragraphs)
        return html.unescape(big5.decode(text))


def pbdrive(dist, source, work, store=None):
    """pbdrive's pages and side files of one road, attachments on."""
    env = dict(os.environ, MBOXPULL_STORE=store) if store else dict(os.environ)
    run = subprocess.run([os.path.join(dist, "pbdrive"), "-a", "-c", dist, source, work], capture_output=True,
                         env=env)
    pages = [v for t, v in records(run.stdout) if t == "TEXT"]
    side = {}
    for name in ("MailProperty.db", "AttachIdx.db", "AttachInfo.db"):
        path = os.path.join(work, name)
        side[name] = open(path, "rb").read() if os.path.exists(path) else None
    return pages, side


def same_log(a, b, rel):
    """Whether two converter logs (Export.err) say the same but for their folders' paths."""
    if os.path.basename(rel) != "Export.err":
        return False
    with open(os.path.join(a, rel), "rb") as x, open(os.path.join(b, rel), "rb") as y:
        return x.read().replace(a.encode(), b"") == y.read().replace(b.encode(), b"")


def same_folders(a, b):
    """The files that differ, or stand in one folder only, by relative path."""
    differ = []
    cmp = filecmp.dircmp(a, b)
    stack = [("", cmp)]
    while stack:
        rel, c = stack.pop()
        differ += [os.path.join(rel, n) for n in c.left_only + c.right_only + c.funny_files]
        _, mismatch, errors = filecmp.cmpfiles(c.left, c.right, c.common_files, shallow=False)
        differ += [os.path.join(rel, n) for n in mismatch + errors if not same_log(a, b, os.path.join(rel, n))]
        stack += [(os.path.join(rel, n), s) for n, s in c.subdirs.items()]
    return sorted(differ)


def part_texts(msg, within=None):
    """(charset, 8-bit bytes that are no UTF-8, content type, text, labelled base64, raw
    content) of each text leaf, as Python reads it; a leaf of a delivery status has that
    status's type."""
    out = []
    if msg.is_multipart():
        ctype = msg.get_content_type()
        for part in msg.get_payload():
            out += part_texts(part, within or (ctype if ctype == "message/delivery-status" else None))
        return out
    if msg.get_content_maintype() != "text":
        return out
    data = msg.get_payload(decode=True) or b""
    try:
        data.decode("utf-8")
        not_utf8 = False
    except UnicodeDecodeError:
        not_utf8 = True
    try:
        text = msg.get_content()
    except (LookupError, ValueError, AttributeError):
        text = data.decode("latin-1")
    raw = msg.get_payload(decode=False)
    raw = raw.encode("latin-1", "replace") if isinstance(raw, str) else b""
    return [((msg.get_content_charset() or "").lower(), not_utf8, within or msg.get_content_type(), text,
             msg.get("content-transfer-encoding", "").strip().lower() == "base64", raw)]


def html_text(page):
    """An HTML text as a browser shows it: style sheets and scripts left out, a blank
    where a block ends, none where an inline tag stands inside a word."""
    page = re.sub(r"(?is)<(style|script)\b.*?</\1\s*>|<!--.*?-->", " ", page)
    page = re.sub(r"(?i)</?(p|br|div|tr|td|th|li|ul|ol|h\d|title|table|hr|head|body|html|pre|blockquote)\b[^>]*>",
                  " ", page)
    return html.unescape(re.sub(r"<[^>]*>", "", page))


def cause(word, msg, big5):
    """Why a Python body word is not in the indexed text (see the causes above)."""
    for charset, not_utf8, ctype, text, base64_label, raw in part_texts(msg):
        if word not in big5.words(text):
            continue
        if base64_label and word not in big5.words(raw.decode("latin-1")):
            return "label"
        if not_utf8 and (not charset or WESTERN.match(charset)):
            return "western"
        if word not in big5.words(UUBLOCK.sub(" ", text)):
            return "uuencode"
        if (ctype == "text/html" or HTML_START.match(text)) and word not in big5.words(html_text(text)):
            return "tags"
        if re.search("\ufffd" + re.escape(word) + r"\b|\b" + re.escape(word) + "\ufffd", text):
            return "invalid"
        try:
            "".encode(charset or "ascii")
        except LookupError:
            return "unknown"
        if ctype != "text/plain" and ctype != "text/html":
            return "status"
    return "other"


def compare_roads(dist, d, label, raws, big5, show_pages):
    """Builds both roads of one corpus; gives per road the texts of the messages, and prints
    whether the roads' pages and databases are the same."""
    mbox_dir = os.path.join(d, "mail-store")
    os.makedirs(mbox_dir)
    mbox = os.path.join(mbox_dir, label)  # no extension: the store names its folder as the mailbox road names the file
    write_mailbox(mbox, raws)
    texts, dbs, pages = {}, {}, {}
    for road in ("mailbox", "store"):
        store = mbox_dir if road == "store" else None
        layout = Layout(dist, os.path.join(d, road), mbox, store)
        summary = layout.build()
        texts[road] = [layout.text(n, big5) for n in range(len(raws))]
        dbs[road] = layout.db
        if show_pages:
            source = "Outlook:" + os.path.basename(mbox) if store else mbox
            pages[road] = pbdrive(dist, source, os.path.join(d, road + "-pbdrive"), store)
        print("  %-8s %s" % (road, summary))
    if show_pages:
        a, b = pages["mailbox"], pages["store"]
        differing = [n + 1 for n, (x, y) in enumerate(zip(a[0], b[0])) if x != y]
        print("  pages (pbdrive): %d and %d, %s; side files %s" % (
            len(a[0]), len(b[0]), "the same" if len(a[0]) == len(b[0]) and not differing else
            "differing in messages %s" % differing[:20],
            "the same" if a[1] == b[1] else "differing: %s" % [k for k in a[1] if a[1][k] != b[1][k]]))
        differ = same_folders(dbs["mailbox"], dbs["store"])
        files = [os.path.relpath(os.path.join(r, f), dbs["mailbox"]) for r, _, fs in os.walk(dbs["mailbox"]) for f in fs]
        for title, inside in (("database files", False), ("saved attachments", True)):
            these = [f for f in differ if f.startswith("Attach/") == inside]
            count = sum(f.startswith("Attach/") == inside for f in files)
            print("  %s: %s" % (title, "the same, byte for byte (%d files)" % count if not these else
                                "differing: %s" % " ".join(these)))
    return texts


def lost_words(raws, texts, big5):
    """Python's body words of all messages, and per message those its text lacks, with
    their causes."""
    found = []
    total = 0
    for n, raw in enumerate(raws):
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        text = reader_text(msg)
        big5.learn([text] + [p[3] for p in part_texts(msg)])
        expected = big5.words(text)
        total += len(expected)
        for w in sorted(expected - words(texts[n])):
            found.append((n, w, cause(w, msg, big5)))
    return total, found


def report(title, names, total, found, show):
    by_cause = collections.Counter(c for _, _, c in found)
    print("  %-8s %d messages, %d Python body words, %d lost: %s" % (
        title, len(names), total, len(found), ", ".join("%s %d" % kv for kv in sorted(by_cause.items())) or "none"))
    if show:
        per = collections.defaultdict(list)
        for n, w, c in found:
            per[(c, names[n])].append(w)
        for (c, name), ws in sorted(per.items()):
            print("    %-7s %s: %s" % (c, name, " ".join(ws[:30]) + (" ..." if len(ws) > 30 else "")))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    ap.add_argument("--dist", required=True)
    ap.add_argument("--dist-before")
    ap.add_argument("--corpus", default="cpython,shapes,debian")
    ap.add_argument("--show", action="store_true", help="list the lost words by message")
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    dist = os.path.abspath(args.dist)
    big5 = Big5()
    work = tempfile.mkdtemp(prefix="qm-mailroads-")
    try:
        for label in args.corpus.split(","):
            made = [(name, lf(raw)) for name, raw in CORPORA[label]()]
            names, raws = [n for n, _ in made], [r for _, r in made]
            print("%s: %d messages" % (label, len(raws)))
            builds = [("", dist, True)]
            if args.dist_before:
                builds.append(("before ", os.path.abspath(args.dist_before), False))
            for prefix, tree, full in builds:
                texts = compare_roads(tree, os.path.join(work, prefix.strip() or "after", label), label, raws,
                                      big5, full)
                for road in ("mailbox", "store"):
                    total, found = lost_words(raws, texts[road], big5)
                    report(prefix + road, names, total, found, args.show and full)
    finally:
        if args.keep:
            print("kept", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
