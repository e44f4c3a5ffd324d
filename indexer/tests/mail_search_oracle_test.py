#!/usr/bin/env python3
"""Mail databases end to end against Python's email package: the fixture mailboxes (LF
and CR LF) are built by the indexer through libpostbridge.so with and without
attachments, then searched with the searcher program. Every English word that Python's
decoded texts hold in one field of one message only (subject, sender, plain-text body, or
the text of one attachment), and nowhere else even as part of a longer word, must find
that message alone; an attachment's word only when attachments were indexed; and the
desktop's mail fields (k 1 subject, 2 sender, 3 content) restrict to the word's field.
BinHex parts, which Python does not decode, have no oracle here. The smallest message of
each shape whose words were once lost (HTML only, UTF-8 text and web-page attachments, a
type without a subtype, a second inline part, enclosed, forwarded and digest messages)
is found by its words through a mailbox and through a mail-client store.

    mail_search_oracle_test.py DIST_DIR FIXTURES_DIR
"""
import email
import email.header
import os
import re
import subprocess
import sys
import tempfile
import unittest

DIST = FIXTURES = None
WORD = re.compile(rb"(?<![A-Za-z0-9])[A-Za-z]{4,}(?![A-Za-z0-9])")
# A uuencoded block inside a body is a part of its own to the gateway.
UUBLOCK = re.compile(rb"(?ms)^begin [0-7]{3} .*?^end\s*$")
PROGRAMS = ("indexer", "searcher", "libpostbridge.so", "big5.dat", "big5.ref",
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
    data = open(path, "rb").read().replace(b"\r\n", b"\n")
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
                    k = {"subject": "1", "sender": "2", "body": "3"}.get(field)
                    if k:
                        self.assertEqual(self.search(word, k), want)
                        other = ",".join(x for x in "123" if x != k)
                        self.assertEqual(self.search(word, other), set())
                    else:
                        self.assertEqual(self.search(word, "1,2,3"), set())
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
            for road in ("mailbox", "store"):
                for attachments in (False, True):
                    self.build(mbox, attachments, store if road == "store" else None)
                    try:
                        for n, (_, words) in enumerate(made):
                            for word, plain, attached in words:
                                with self.subTest(road=road, attachments=attachments, word=word):
                                    found = attached if attachments else plain
                                    self.assertEqual(self.search(word), {n} if found else set())
                    finally:
                        self.tmp.cleanup()


if __name__ == "__main__":
    DIST, FIXTURES = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
