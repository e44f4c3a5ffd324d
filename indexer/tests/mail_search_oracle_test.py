#!/usr/bin/env python3
"""Mail databases end to end against Python's email package: the fixture mailboxes (LF
and CR LF) are built by the indexer through libpostbridge.so with and without
attachments, then searched with the searcher program. Every English word that Python's
decoded texts hold in one field of one message only (subject, sender, plain-text body, or
the text of one attachment), and nowhere else even as part of a longer word, must find
that message alone; an attachment's word only when attachments were indexed; and the
desktop's mail fields (k 1 subject, 2 sender, 3~ content) restrict to the word's field.
BinHex parts, which Python does not decode, have no oracle here. The smallest message of
each shape whose words were once lost (HTML only, UTF-8 text and web-page attachments, a
type without a subtype, a second inline part, enclosed, forwarded and digest messages)
is found by its words through a mailbox and through a mail-client store.

    mail_search_oracle_test.py DIST_DIR FIXTURES_DIR
"""
import base64
import binascii
import email
import email.header
import filecmp
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

DIST = FIXTURES = None
WORD = re.compile(rb"(?<![A-Za-z0-9])[A-Za-z]{4,}(?![A-Za-z0-9])")
# A uuencoded block inside a body is a part of its own to the gateway.
UUBLOCK = re.compile(rb"(?ms)^begin [0-7]{3} .*?^end\s*$")
PROGRAMS = ("indexer", "searcher", "marker", "libpostbridge.so", "big5.dat", "big5.ref",
            "search_result.htm", "search_next.htm", "zero_hit.htm", "error.htm")


def header_text(value):
    out = b""
    for part, charset in email.header.decode_header(value or ""):
        out += part if isinstance(part, bytes) else part.encode("ascii", "ignore")
        out += b" "
    return out


def fields(message):
    """(field, text) pairs: subject, sender, body parts, and attachments by name."""
    out = [("subject", header_text(message["Subject"])), ("sender", header_text(message["From"]))]
    for part in message.walk():
        if part.is_multipart():
            continue
        if part.get_content_type() == "application/mac-binhex40":
            continue  # Python does not decode BinHex: no oracle for its text
        payload = part.get_payload(decode=True) or b""
        name = part.get_filename()
        if name:
            out.append(("attachment:" + name, payload))
        elif part.get_content_type() == "text/plain":
            out.append(("body", UUBLOCK.sub(b"", payload.replace(b"\r\n", b"\n"))))
    return out


def split_mbox(path):
    with open(path, "rb") as fh:
        data = fh.read().replace(b"\r\n", b"\n")
    return [email.message_from_bytes(m.split(b"\n", 1)[1])
            for m in re.split(rb"(?m)^(?=From - )", data) if m.strip()]


class MailDatabase(unittest.TestCase):
    def build(self, mbox, attachments, store=None):
        """Builds a mail database of the mailbox; through a mail-client store (the folder
        store, holding the mailbox as its mbox folder) when store is given."""
        self.tmp = tempfile.TemporaryDirectory(prefix="qm-mailoracle-")
        root = self.tmp.name + "/"
        for name in PROGRAMS + ("libmboxpull.so",):
            os.symlink(os.path.join(DIST, name), root + name)
        source = f"outlook:{os.path.basename(mbox)};{root}db/;{mbox}" if store else f"{mbox};{root}db/"
        with open(root + "vesprin.ini", "w") as ini:
            ini.write("[VESPRIN]\nSearcher=/cgi-bin/searcher\nHomePage=/\nSystemAdm=a@b\n"
                      "TmplFirstQuery=search_result.htm\nTmplNextQuery=search_next.htm\n"
                      "TmplZeroHit=zero_hit.htm\nTmplError=error.htm\n[INDEX]\n1=1\n[DB-1]\n"
                      f"WorkDir={root}db/\nHtmlDir={mbox}\nMail=1\n"
                      f"DataInputPort={root}postbridge.dll;{source}\n")
        args = [root + "indexer"] + (["-mail"] if attachments else []) + ["-ncl", "-x1"]
        env = dict(os.environ, MBOXPULL_STORE=store) if store else None
        out = subprocess.run(args, capture_output=True, check=True, env=env).stdout
        # Through a pipe without -w: plain lines, a line for each message ("Indexed message 1
        # of inbox"), the summary of a completed build last, counting messages.
        text = out.decode("utf-8", "replace")
        self.assertRegex(text, r"\nIndexed message 1 of [^\n]+\n")
        self.assertRegex(text, r"\n(1 message|\d+ messages) indexed, \d+ skipped[^\n]*\n$")
        self.root = root
        self.output = out

    def mark(self, document, word, k=""):
        """marker's page of one document with the word marked, for the paragraphs k."""
        env = {"REQUEST_METHOD": "GET", "QUERY_STRING": f"s=1&i={document}&p={word}" + (f"&k={k}" if k else "")}
        return subprocess.run([self.root + "marker"], env=env, capture_output=True).stdout

    def search(self, word, k=""):
        if isinstance(word, bytes):
            word = "".join("%%%02X" % c for c in word)
        env = {"REQUEST_METHOD": "GET", "QUERY_STRING": f"s=1&p={word}&a=100" + (f"&k={k}" if k else "")}
        page = subprocess.run([self.root + "searcher"], env=env, capture_output=True).stdout
        return {int(i) for i in re.findall(rb'class=title href="[^"]*&amp;i=(\d+)', page)}


class MailSearchOracle(MailDatabase):
    def check(self, mbox, attachments):
        messages = split_mbox(mbox)
        texts = [(n, f, t.lower()) for n, m in enumerate(messages) for f, t in fields(m)]
        everything = b"\n".join(t for _, _, t in texts)
        checked = 0
        for n, field, text in texts:
            for w in sorted(set(WORD.findall(text))):
                w = w.lower()
                # Unique: once as a whole, in this field of this message, and in no other word.
                if everything.count(w) != text.count(w) or text.count(w) < 1:
                    continue
                if len(re.findall(rb"[a-z]*" + w + rb"[a-z]*", everything)) != text.count(w) or \
                        any(x != w for x in re.findall(rb"[a-z]*" + w + rb"[a-z]*", everything)):
                    continue
                word = w.decode()
                want = {n} if (attachments or not field.startswith("attachment")) else set()
                with self.subTest(word=word, field=field, message=n + 1):
                    self.assertEqual(self.search(word), want)
                    # The desktop's mail fields: 1 subject, 2 sender, 3~ the content (the
                    # body's paragraphs from the third on, and the attachments' after them).
                    k = {"subject": "1", "sender": "2"}.get(field, "3~")
                    self.assertEqual(self.search(word, k), want)
                    # Attachment names (NoName0.html) stand from the third paragraph on too.
                    other = ",".join(x for x in ("1", "2", "3" if k != "3~" else "") if x and x != k)
                    self.assertEqual(self.search(word, other), set())
                    if field == "body":
                        self.assertEqual(self.search(word, "3"), want)  # a short body is one paragraph
                checked += 1
        self.assertGreater(checked, 20)

    def test_mailboxes(self):
        for name in ("all-lf.mbox", "all-crlf.mbox"):
            for attachments in (False, True):
                with self.subTest(mailbox=name, attachments=attachments):
                    self.build(os.path.join(FIXTURES, name), attachments)
                    try:
                        self.check(os.path.join(FIXTURES, name), attachments)
                    finally:
                        self.tmp.cleanup()


def message(subject, headers, body):
    return (b"From: Sam <sam@example.com>\nSubject: " + subject.encode() + b"\nMIME-Version: 1.0\n" +
            headers.encode() + b"\n\n" + body)


def smallest_messages():
    """(raw message, [(word, found without attachments, found with them)]): each a shape
    whose words were once lost on one road or another (a text attachment in a declared
    charset too), and the tag and entity names of an HTML body without <html>, which are
    no words. Words are ASCII text or Big5 bytes."""
    zh = lambda text: text.encode("utf-8")  # noqa: E731
    big5 = lambda text: text.encode("cp950")  # noqa: E731
    return [
        (message("one", "Content-Type: multipart/alternative; boundary=b",
                 b"--b\nContent-Type: text/html; charset=utf-8\n\n<html><body><p>juliet " + zh("台灣") +
                 b"</p></body></html>\n--b--\n"),
         [("juliet", True, True), (big5("台灣"), True, True)]),
        (message("two", "Content-Type: multipart/mixed; boundary=b",
                 b"--b\nContent-Type: text/html\n\n<div dir=ltr>kilo&nbsp;" + zh("郵件") + b"<div><br></div></div>\n"
                 b"--b\nContent-Type: text/plain; charset=utf-8; name=notes.txt\n"
                 b"Content-Disposition: attachment; filename=notes.txt\n\nlima " + zh("筆記") + b"\n--b\n"
                 b"Content-Type: text/html; charset=UTF-8; name=page.htm\nContent-Disposition: attachment; "
                 b"filename=page.htm\n\n<html><head><meta charset=\"UTF-8\"></head><body>" + zh("附件") +
                 b"</body></html>\n--b--\n"),
         [("kilo", True, True), (big5("郵件"), True, True), ("div", False, False), ("nbsp", False, False),
          ("ltr", False, False), ("lima", False, True),
          (big5("筆記"), False, True), (big5("附件"), False, True)]),
        (message("three", "Content-Type: text", b"hotel\n"), [("hotel", True, True)]),
        (message("four", "Content-Type: multipart/mixed; boundary=b",
                 b"--b\nContent-Type: text/plain\n\nalpha\n--b\nContent-Type: text/plain\n\nbravo\n--b--\n"),
         [("alpha", True, True), ("bravo", True, True)]),
        (message("five", "Content-Type: message/rfc822", b"From: c@example.com\nSubject: in\n\ncharlie\n"),
         [("charlie", True, True)]),
        (message("six", "Content-Type: multipart/digest; boundary=d",
                 b"--d\n\nFrom: d@example.com\nSubject: in\n\ndelta\n--d--\n"),
         [("delta", True, True)]),
        (message("seven", "Content-Type: multipart/mixed; boundary=b",
                 b"--b\nContent-Type: text/plain\n\nfoxtrot\n--b\nContent-Type: message/rfc822\n\n"
                 b"From: g@example.com\nSubject: in\n\ngolf\n--b--\n"),
         [("foxtrot", True, True), ("golf", True, True)]),
        (message("eight", "Content-Type: multipart/mixed; boundary=b",
                 b"--b\nContent-Type: text/plain\n\nmike\n--b\nContent-Type: text/plain; charset=gb2312; "
                 b"name=zh.txt\nContent-Disposition: attachment; filename=zh.txt\n\n" + "中文".encode("gb2312") +
                 b"\n--b--\n"),
         [("mike", True, True), (big5("中文"), False, True)]),
    ] + whole_mail_messages()


def b64(data: bytes) -> bytes:
    return base64.encodebytes(data)


def uu_cut(data: bytes) -> bytes:
    """uuencoded lines of data, the last one cut in its middle and no "end" line."""
    lines = b"".join(binascii.b2a_uu(data[i:i + 45]) for i in range(0, len(data), 45))
    return lines[:-12]


def whole_mail_messages():
    """The smallest messages whose text was lost to an encoding, a length or a second text
    part: UTF-16 and UTF-32 bodies and a UTF-16 attachment without a byte order mark, Big5
    words in encoded headers and attachment names (read as UTF-8 a second time on the
    store road), a body past 65,000 bytes (with an attachment after it too), base64 with
    extra padding, a stray "=", pieces encoded apart or not base64 at all, a uuencoded
    file cut short, and an unnamed HTML part beside a plain body."""
    big5 = lambda text: text.encode("cp950")  # noqa: E731
    plain = lambda label, cte="base64": f"Content-Type: text/plain; charset={label}\nContent-Transfer-Encoding: {cte}"  # noqa: E731
    attached = lambda name, headers, body: (  # noqa: E731
        b"--b\nContent-Type: text/plain\n\nbody\n--b\n" + headers + b"\nContent-Disposition: attachment; filename=" +
        name + b"\n\n" + body + b"\n--b--\n")
    return [
        (message("utf16", plain("utf-16"), b64("oscar 高雄\n".encode("utf-16"))),
         [("oscar", True, True), (big5("高雄"), True, True)]),
        (message("utf16le", plain("UTF-16LE"), b64("papa\n".encode("utf-16-le"))), [("papa", True, True)]),
        (message("utf16be", plain("utf-16be"), b64("quebec\n".encode("utf-16-be"))), [("quebec", True, True)]),
        (message("utf32", plain("utf-32"), b64("romeo\n".encode("utf-32"))), [("romeo", True, True)]),
        (message("utf16 attachment", "Content-Type: multipart/mixed; boundary=b",
                 attached(b"u16.txt", b"Content-Type: text/plain\nContent-Transfer-Encoding: base64",
                          b64("sierra 花蓮\n".encode("utf-16-le")))),
         [("sierra", False, True), (big5("花蓮"), False, True)]),
        # Big5 bytes that are valid UTF-8 too: 翻譯 C2BD C4B6, 蘑菇 C4A8 DBA3.
        (message("=?big5?B?wr3Etg==?=", "Content-Type: multipart/mixed; boundary=b",
                 attached(b"=?big5?B?" + base64.b64encode(big5("蘑菇.txt")) + b"?=", b"Content-Type: text/plain",
                          b"tango")),
         [(big5("翻譯"), True, True), (big5("蘑菇"), False, True), ("tango", False, True)]),
        # An encoded word whose text is an encoded word stays as it is; blanks at the ends go.
        (message("=?utf-8?B?" + base64.b64encode(b"=?utf-8?q?uniform?=").decode() + "?= =?utf-8?q?_sable_?=",
                 "Content-Type: text/plain", b"-\n"),
         [("uniform", True, True), ("sable", True, True)]),
        (message("long", "Content-Type: text/plain", b"xenon " + b"lorem " * 11000 + b"zulu\n"),
         [("xenon", True, True), ("zulu", True, True)]),
        (message("long attached", "Content-Type: multipart/mixed; boundary=b",
                 attached(b"a.txt", b"Content-Type: text/plain", b"wombat").replace(
                     b"\n\nbody\n", b"\n\nyttrium " + b"lorem " * 11000 + b"zinnia\n")),
         [("yttrium", True, True), ("zinnia", True, True), ("wombat", False, True)]),
        (message("padding", plain("us-ascii"), b"eW9kZWwgZWNobwo===\n"), [("yodel", True, True)]),
        # A stray "=" between two groups and a byte outside the alphabet.
        (message("stray", plain("us-ascii"), b"Z2F6ZWJv=IGJv*bGVybwo=\n"), [("gazebo", True, True), ("bolero", True, True)]),
        (message("pieces", plain("us-ascii"), base64.b64encode(b"quartz ") + base64.b64encode(b"quiver\n") + b"\n"),
         [("quartz", True, True), ("quiver", True, True)]),
        (message("alert", plain("us-ascii"), b"Disk nearly full on server umbra.\n"), [("umbra", True, True)]),
        (message("cut uuencode", "Content-Type: multipart/mixed; boundary=b",
                 attached(b"cut.txt", b"Content-Type: text/plain\nContent-Transfer-Encoding: x-uuencode",
                          b"begin 644 cut.txt\n" + uu_cut(b"vortex word one word two word three word four word five "
                                                            b"and a last wyvern that is cut off"))),
         [("vortex", False, True)]),
        (message("html beside", "Content-Type: multipart/mixed; boundary=b",
                 b"--b\nContent-Type: text/plain\n\number\n--b\nContent-Type: text/html\n\n<p>violet</p>\n--b--\n"),
         [("umber", True, True), ("violet", False, True)]),
    ]


class SmallestShapes(MailDatabase):
    """The smallest message of each shape whose words were once lost, built and searched
    through a mailbox and through a mail-client store, with and without attachments."""

    def test_each_word_finds_its_message_on_both_roads(self):
        made = smallest_messages()
        with tempfile.TemporaryDirectory(prefix="qm-mailshapes-") as d:
            store = os.path.join(d, "store")
            os.mkdir(store)
            mbox = os.path.join(store, "shapes.mbox")
            with open(mbox, "wb") as fh:
                fh.write(b"".join(b"From - Mon Mar 13 10:00:00 2000\n" + raw + b"\n" for raw, _ in made))
            for attachments in (False, True):
                databases = []
                for road in ("mailbox", "store"):
                    self.build(mbox, attachments, store if road == "store" else None)
                    try:
                        for n, (_, words) in enumerate(made):
                            for word, plain, attached in words:
                                with self.subTest(road=road, attachments=attachments, word=word):
                                    found = attached if attachments else plain
                                    self.assertEqual(self.search(word), {n} if found else set())
                        self.check_marked(made, road)
                        if attachments:
                            self.assertIn(b"The attachment cut.txt of ", self.output)
                        saved = os.path.join(d, f"{road}-{attachments}")
                        shutil.copytree(self.root + "db", saved, ignore=shutil.ignore_patterns("Attach"))
                        databases.append(saved)
                    finally:
                        self.tmp.cleanup()
                # The same index files and side files, byte for byte, on both roads.
                files = sorted(os.listdir(databases[0]))
                self.assertIn("MailProperty.db", files)
                self.assertEqual(files, sorted(os.listdir(databases[1])))
                for name in files:
                    with self.subTest(attachments=attachments, file=name):
                        self.assertTrue(filecmp.cmp(os.path.join(databases[0], name),
                                                    os.path.join(databases[1], name), shallow=False))

    def test_message_past_the_size_limit_keeps_its_text(self):
        """A message of 34 MB (a 25 MB attachment in base64) keeps its subject, sender and
        body on both roads; the attachment is named as skipped and counted, and the
        messages around it stay as they are."""
        big = (b"narwhal " * (25 * 2**20 // 8))
        made = [message("alder", "Content-Type: text/plain", b"alder\n"),
                message("whale", "Content-Type: multipart/mixed; boundary=b",
                        b"--b\nContent-Type: text/plain\n\nwalrus\n--b\nContent-Type: application/octet-stream; name=big.txt\n"
                        b"Content-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=big.txt\n\n" +
                        b64(big) + b"--b\nContent-Type: text/html\n\n<p>heron</p>\n--b--\n"),
                message("birch", "Content-Type: text/plain", b"birch\n")]
        with tempfile.TemporaryDirectory(prefix="qm-mailbig-") as d:
            store = os.path.join(d, "store")
            os.mkdir(store)
            mbox = os.path.join(store, "big.mbox")
            with open(mbox, "wb") as fh:
                fh.write(b"".join(b"From - Mon Mar 13 10:00:00 2000\n" + raw + b"\n" for raw in made))
            databases = []
            for road in ("mailbox", "store"):
                self.build(mbox, True, store if road == "store" else None)
                try:
                    for word, want in (("alder", {0}), ("whale", {1}), ("walrus", {1}), ("heron", {1}),
                                       ("narwhal", set()), ("birch", {2})):
                        with self.subTest(road=road, word=word):
                            self.assertEqual(self.search(word), want)
                    self.assertRegex(self.output, rb"Skipped the attachment big\.txt of [^\n]*: larger than 32 MB")
                    self.assertRegex(self.output, rb"\n3 messages indexed, 0 skipped, 1 attachment without text")
                    saved = os.path.join(d, "db-" + road)  # "store" is the store's own folder
                    shutil.copytree(self.root + "db", saved, ignore=shutil.ignore_patterns("Attach"))
                    databases.append(saved)
                finally:
                    self.tmp.cleanup()
            for name in sorted(os.listdir(databases[0])):
                with self.subTest(file=name):
                    self.assertTrue(filecmp.cmp(os.path.join(databases[0], name), os.path.join(databases[1], name),
                                                shallow=False))

    def desktop_k(self, document):
        """The paragraphs the desktop's full view asks marker for: the body, from paragraph
        2 to the one before the first attachment section (AttachInfo.db through
        AttachIdx.db), or to the end when the message has none."""
        db = self.root + "db/"
        if not os.path.exists(db + "AttachIdx.db"):
            return "2"
        with open(db + "AttachIdx.db", "rb") as fh:
            count, offset = struct.unpack_from("<ii", fh.read(), document * 8)
        if count == 0:
            return "2"
        with open(db + "AttachInfo.db", "rb") as fh:
            first = struct.unpack_from("<H", fh.read(), offset)[0]
        return ("0,%d" if first - 1 <= 2 else "2,%d") % (first - 1)

    def check_marked(self, made, road):
        """A word past the first 65,000 bytes of a body is found by the desktop's content
        field and marked in the body the desktop shows, which holds the whole body and no
        attachment's text."""
        for first, last, attached in (("xenon", "zulu", None), ("yttrium", "zinnia", "wombat")):
            n = next(i for i, (raw, _) in enumerate(made) if last.encode() in raw)
            k = self.desktop_k(n)
            page = self.mark(n, last, k)
            with self.subTest(road=road, marked=last, k=k):
                self.assertEqual(self.search(last, "3~"), {n})  # the desktop's content field
                self.assertIn(b"<FONT COLOR=#FF0000>" + last.encode() + b"</FONT>", page)
                self.assertIn(first.encode(), page)
                if attached:
                    self.assertNotIn(attached.encode(), page)


if __name__ == "__main__":
    DIST, FIXTURES = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
