#!/usr/bin/env python3
"""The mail fixtures through pbdrive, compared with Python's email package (compat32) as
an independent decoder: subject and sender (decoded words made CP950 by iconv), the
parsedate_tz date as a local day under TZ=Asia/Taipei, single-part and multipart bodies,
part names and decoded bytes; both mailboxes (CR LF and LF) give the same pages and
side files; the mailboxes of the RFC 4155 kind that Python's mailbox module writes (and
an mboxrd one) give the messages it reads from them. Names the system makes safe are
checked on their own. Messages that Python's email package writes (RFC 2231 names, a
message that is one PDF, forwarded and digest messages, two attachments of one name) are
compared with what Python reads from them, and run with attachments on through the real
converter. Also checks that rerunning the fixture generator gives the
committed bytes. Every corpus is read through a mail-client store as well, which must
give the pages the mailbox gives.

    oracle_test.py PBDRIVE [unittest arguments]
"""
import email
import email.message
import email.policy
import email.utils
import binascii
import mailbox
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from email.header import decode_header

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
sys.path.insert(0, os.path.join(HERE, "tools"))
import make_eml  # noqa: E402
from pbdrive_records import records  # noqa: E402
from private_mbox import private_mbox  # noqa: E402

PBDRIVE = None
BIG5_LABELS = {"big5", "cp950", "big5-hkscs"}


def iconv_cp950(text: str) -> bytes:
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP950"], input=text.encode("utf-8"),
                          check=True, capture_output=True).stdout


def has_high(b: bytes) -> bool:
    return any(c >= 0x80 for c in b)


def to_big5(data: bytes, charset) -> bytes:
    """Bytes of a declared (or undeclared: None) charset as the system stores them."""
    cs = (charset or "").lower()
    if cs in BIG5_LABELS:
        return data
    if cs in ("", "unknown-8bit", "us-ascii", "iso-8859-1"):
        if not has_high(data):
            return data
        try:
            return iconv_cp950(data.decode("utf-8"))
        except UnicodeDecodeError:
            return data
    return iconv_cp950(data.decode(cs))


def header_big5(value) -> bytes:
    if value is None:
        return b""
    out = b""
    for piece, charset in decode_header(value):
        if isinstance(piece, str):
            piece = piece.encode("ascii", "surrogateescape")
        out += to_big5(piece, charset)
    out = out.replace(b"\r\n", b"").replace(b"\n", b"")
    return bytes(0x20 if c < 0x20 or c == 0x7F else c for c in out).strip(b" ")


def local_day(value) -> int:
    parsed = email.utils.parsedate_tz(value) if value else None
    if not parsed:
        return 0
    t = time.localtime(email.utils.mktime_tz(parsed))
    return t.tm_year * 10000 + t.tm_mon * 100 + t.tm_mday


def html_text(data: bytes, charset) -> bytes:
    """An HTML text as the system stores it: in the charset of its part, else of its own
    <meta> declaration, else judged as undeclared text."""
    if not charset:
        m = re.search(rb"""<meta[^>]*charset\s*=\s*["']?([A-Za-z0-9_-]+)""", data[:65536], re.I)
        charset = m.group(1).decode() if m else None
    return to_big5(data, charset)


def payload_text(part) -> bytes:
    data = part.get_payload(decode=True) or b""
    if part.get_content_maintype() != "text":
        return data
    if part.get_content_type() == "text/html":
        return html_text(data, part.get_content_charset())
    return to_big5(data, part.get_content_charset())


def filename_big5(part) -> bytes:
    name = part.get_filename()
    return header_big5(name) if name else b""


def leaves(msg):
    """(content type, name, data, text data) of each part in the order the system keeps."""
    for p in msg.get_payload():
        if p.is_multipart() and p.get_content_type() != "message/rfc822":
            yield from leaves(p)
        elif p.get_content_type() == "message/rfc822" and not p.get_filename():
            inner = p.get_payload(0)
            for q in (leaves(inner) if inner.is_multipart() else []):
                if q[1]:
                    yield q
            text = expected_body(inner)
            if text:
                yield ("text/plain", b"", text, text)
        else:
            yield (p.get_content_type(), filename_big5(p), p.get_payload(decode=True) or b"", payload_text(p))


def expected_body(msg) -> bytes:
    """The text/plain leaves without a name, each with a line end; without them, the first
    text/html leaf without a name of its own."""
    if msg.is_multipart():
        found = list(leaves(msg))
        plain = b"".join(t + b"\r\n" for ctype, name, _, t in found if ctype == "text/plain" and not name)
        if plain:
            return plain
        html = [t for ctype, name, _, t in found if ctype == "text/html" and not name]
        return html[0] if html else b""
    return payload_text(msg)


def pbdrive(*args, cwd=None, store=None) -> bytes:
    env = dict(os.environ, TZ="Asia/Taipei")
    if store:
        env["MBOXPULL_STORE"] = store
    run = subprocess.run([PBDRIVE, *args], capture_output=True, env=env, cwd=cwd)
    assert run.returncode == 0, run.stderr
    assert run.stderr == b"", run.stderr
    return run.stdout


def fixture_files():
    return sorted(f for f in os.listdir(FIXTURES) if f.endswith(".eml"))


def read_message(name):
    with open(os.path.join(FIXTURES, name), "rb") as fh:
        raw = fh.read()
    return raw, email.message_from_bytes(raw, policy=email.policy.compat32)


def big5_cut(b: bytes, n: int) -> bytes:
    i = 0
    while i < min(n, len(b)):
        step = 2 if 0xA1 <= b[i] <= 0xFE and i + 1 < len(b) and 0x40 <= b[i + 1] <= 0xFE else 1
        if i + step > n:
            break
        i += step
    return b[:i]


# Names the system makes safe; checked on their own.
SAFE_NAMES = {
    "20-name-dotdot.eml": b"x",
    "21-name-absolute.eml": b"x",
    "22-name-long.eml": b"n" * 240 + b".txt",
    "24-name-controls.eml": b"a_b_c.txt",
}


class Decoding(unittest.TestCase):
    def setUp(self):
        os.environ["TZ"] = "Asia/Taipei"
        time.tzset()

    def test_each_message_against_email(self):
        for name in fixture_files():
            with self.subTest(fixture=name):
                raw, msg = read_message(name)
                got = dict()
                parts = []
                for tag, value in records(pbdrive("--decode", os.path.join(FIXTURES, name))):
                    if tag == "NAME":
                        parts.append([value])
                    elif tag in ("TYPE", "DATA"):
                        parts[-1].append(value)
                    else:
                        got[tag] = value
                subject = header_big5(msg["Subject"])
                self.assertEqual(got["SUBJECT"], big5_cut(subject, 80))
                self.assertEqual(got["SENDER"], big5_cut(header_big5(msg["From"]), 256))
                self.assertEqual(int(got["DATEVALUE"]), local_day(msg["Date"]))
                if name == "18-uuencode-body.eml":
                    self.check_uuencoded_body(msg, got, parts)
                    continue
                self.assertEqual(got["BODY"], expected_body(msg))
                if not msg.is_multipart():
                    self.assertEqual(parts, [])
                    continue
                expected = list(leaves(msg))
                self.assertEqual(len(parts), len(expected))
                for i, ((ctype, ename, data, text), (pname, ptype, pdata)) in enumerate(zip(expected, parts)):
                    self.assertEqual(ptype.decode().lower(), ctype)
                    if i == 0 and not ename and ctype != "text/plain":
                        ename = b"NoName0." + ctype.split("/")[1].encode()
                    if name in SAFE_NAMES and ename:
                        ename = SAFE_NAMES[name]
                    self.assertEqual(pname, ename)
                    if ctype == "application/mac-binhex40":
                        self.assertEqual(pdata, make_eml.ATTACHMENT_SOURCES["mac.txt"])
                    elif ctype == "text/plain" and not ename:
                        self.assertEqual(pdata, text)
                    else:
                        self.assertEqual(pdata, data)

    def check_uuencoded_body(self, msg, got, parts):
        # Python keeps the block in the text: the body is the text before it, the part is
        # the block decoded line by line with binascii.
        text = msg.get_payload(decode=True)
        before, block = text.split(b"\r\n\r\nbegin ", 1)
        self.assertEqual(got["BODY"], before + b"\r\n")
        lines = block.split(b"\r\n")[1:]
        data = b"".join(binascii.a2b_uu(line) for line in lines[:lines.index(b"end")])
        self.assertEqual(parts, [[b"inline.txt", b"text/plain", data]])
        self.assertEqual(data, make_eml.ATTACHMENT_SOURCES["inline.txt"])

    def test_big5_name_with_5c_trail_byte(self):
        out = records(pbdrive("--decode", os.path.join(FIXTURES, "23-name-big5-5c.eml")))
        names = [v for t, v in out if t == "NAME"]
        self.assertEqual(names[1], "功課.txt".encode("cp950"))
        self.assertEqual(names[1][1], 0x5C)


class Mailboxes(unittest.TestCase):
    def run_box(self, box, workdir):
        pages = records(pbdrive(os.path.join(FIXTURES, box), workdir))
        with open(os.path.join(workdir, "MailProperty.db"), "rb") as fh:
            prop = fh.read()
        return pages, prop

    def test_pages_and_property_file(self):
        with tempfile.TemporaryDirectory() as d1, tempfile.TemporaryDirectory() as d2:
            crlf, prop_crlf = self.run_box("all-crlf.mbox", d1)
            lf, prop_lf = self.run_box("all-lf.mbox", d2)
            self.assertFalse(os.path.exists(os.path.join(d1, "AttachIdx.db")))
        # LF mailboxes read as CR LF ones: the same pages and property records.
        self.assertEqual([v for t, v in crlf if t == "TEXT"], [v for t, v in lf if t == "TEXT"])
        self.assertEqual(prop_crlf, prop_lf)
        names = fixture_files()
        with open(os.path.join(FIXTURES, "all-crlf.mbox"), "rb") as fh:
            slices = re.split(rb"\r\n(?=From -)", fh.read())
        texts = [v for t, v in crlf if t == "TEXT"]
        page_names = [v for t, v in crlf if t == "PAGE"]
        self.assertEqual(len(texts), len(names))
        self.assertEqual(len(prop_crlf), 168 * len(names))
        for n, (name, text) in enumerate(zip(names, texts)):
            with self.subTest(fixture=name):
                # The message as the mailbox holds it: the line end before the next
                # "From -" line belongs to the separator.
                msg = email.message_from_bytes(slices[n], policy=email.policy.compat32)
                self.assertEqual(page_names[n], b"[all-crlf] - %d" % (n + 1))
                m = re.fullmatch(rb"<TITLE>(.*)</TITLE>\n<H1>(.*)</H1>\n<BODY>(.*)</BODY>\n", text, re.S)
                self.assertIsNotNone(m)
                subject = big5_cut(header_big5(msg["Subject"]), 80)
                sender = big5_cut(header_big5(msg["From"]), 256)
                self.assertEqual(m.group(1), subject)
                self.assertEqual(m.group(2), sender.replace(b"<", b"{").replace(b">", b"}"))
                if name != "18-uuencode-body.eml":
                    self.assertEqual(m.group(3), expected_body(msg))
                date, psubject, psender, pad = struct.unpack_from("<i81s81s2s", prop_crlf, n * 168)
                self.assertEqual(date, local_day(msg["Date"]))
                self.assertEqual(psubject, big5_cut(subject, 80).ljust(81, b"\0"))
                self.assertEqual(psender, big5_cut(sender, 80).ljust(81, b"\0"))
                self.assertEqual(pad, b"\0\0")


class UnixMailboxes(unittest.TestCase):
    """Mailboxes of the RFC 4155 kind: unix.mbox as Python's mailbox module writes one,
    unix-rd.mbox in the mboxrd way. Each gives the messages Python's mailbox module reads
    from it, their ">From " lines unquoted once, page by page."""

    def check_box(self, box):
        with tempfile.TemporaryDirectory() as work:
            pages = records(pbdrive(os.path.join(FIXTURES, box), work))
            with open(os.path.join(work, "MailProperty.db"), "rb") as fh:
                prop = fh.read()
        texts = [v for t, v in pages if t == "TEXT"]
        names = [v for t, v in pages if t == "PAGE"]
        with private_mbox(os.path.join(FIXTURES, box)) as stored:
            raws = [stored.get_bytes(key) for key in stored.keys()]
        self.assertEqual(len(texts), len(raws))
        self.assertEqual(len(prop), 168 * len(raws))
        stem = box.rsplit(".", 1)[0].encode()
        for n, (raw, text) in enumerate(zip(raws, texts)):
            with self.subTest(box=box, message=n + 1):
                raw = re.sub(rb"(?m)^>(>*From )", rb"\1", raw).replace(b"\n", b"\r\n")
                msg = email.message_from_bytes(raw, policy=email.policy.compat32)
                self.assertEqual(names[n], b"[%s] - %d" % (stem, n + 1))
                m = re.fullmatch(rb"<TITLE>(.*)</TITLE>\n<H1>(.*)</H1>\n<BODY>(.*)</BODY>\n", text, re.S)
                self.assertIsNotNone(m)
                self.assertEqual(m.group(1), big5_cut(header_big5(msg["Subject"]), 80))
                sender = big5_cut(header_big5(msg["From"]), 256)
                self.assertEqual(m.group(2), sender.replace(b"<", b"{").replace(b">", b"}"))
                if b"begin 644 " not in raw:
                    self.assertEqual(m.group(3), expected_body(msg))
                self.assertEqual(struct.unpack_from("<i", prop, n * 168)[0], local_day(msg["Date"]))
        return texts

    def test_python_written_mailbox(self):
        texts = self.check_box("unix.mbox")
        self.assertEqual(len(texts), 40)
        titles = [re.match(rb"<TITLE>(.*?)</TITLE>", t).group(1) for t in texts]
        self.assertIn(b"Meeting notes for Monday", titles)
        self.assertIn(b"under score", titles)
        # A body line that began "From " comes back as it was written.
        self.assertTrue(any(b"<BODY>Dear Bob,\r\nFrom here on we meet on Mondays.\r\n" in t for t in texts))

    def test_mboxrd_mailbox(self):
        texts = self.check_box("unix-rd.mbox")
        self.assertEqual(len(texts), len(make_eml.unix_extra()) + len(make_eml.quoted()))
        self.assertIn(b"<BODY>> From a quote with a blank\r\n>From an old reply\r\n>>From deeper\r\n"
                      b"From plain\r\n</BODY>", texts[-2])
        self.assertIn(b"<BODY>>From the first line\r\n</BODY>", texts[-1])


class Hostile(unittest.TestCase):
    """Hostile MIME in a mailbox: every message is handed out, nothing is printed."""

    def test_hostile_mailbox(self):
        def msg(subject, headers, body):
            head = b"From - x\r\nFrom: h@x\r\nSubject: " + subject + (b"\r\n" + headers if headers else b"")
            return head + b"\r\n\r\n" + body

        many = b"".join(b"--b\r\nContent-Type: text/plain\r\n\r\np%d\r\n" % i for i in range(300)) + b"--b--\r\n"
        deep = b"x"
        for i in range(49, -1, -1):
            deep = (b"--d%d\r\nContent-Type: multipart/mixed; boundary=d%d\r\n\r\n" % (i, i + 1) + deep +
                    b"\r\n--d%d--\r\n" % i)
        messages = [
            msg(b"300 parts", b"Content-Type: multipart/mixed; boundary=b", many),
            msg(b"50 deep", b"Content-Type: multipart/mixed; boundary=d0", deep),
            msg(b"bad boundary", b"Content-Type: multipart/mixed; boundary=\"", b"--\"\r\n\r\nx\r\n"),
            msg(b"no closing", b"Content-Type: multipart/mixed; boundary=q", b"--q\r\nContent-Type: text/plain"),
            msg(b"long lines", b"X-Long: " + b"h" * 100000, (b"L" * 100000 + b"\r\n") * 3),
            msg(b"=?utf-8?B?" + b"A" * 5000, b"Content-Transfer-Encoding: base64", b"=" * 1000),
            msg(b"last", b"", b"end\r\n"),
        ]
        with tempfile.TemporaryDirectory() as d:
            box = os.path.join(d, "hostile")
            with open(box, "wb") as fh:
                fh.write(b"\r\n".join(messages))
            pages = records(pbdrive(box, d))
        texts = [v for t, v in pages if t == "TEXT"]
        self.assertEqual(len(texts), len(messages))
        self.assertTrue(texts[0].startswith(b"<TITLE>300 parts</TITLE>"))
        self.assertIn(b"p255\r\n</BODY>", texts[0])  # at most 256 parts
        self.assertNotIn(b"p256", texts[0])
        self.assertEqual(texts[-1], b"<TITLE>last</TITLE>\n<H1>h@x</H1>\n<BODY>end\r\n</BODY>\n")


LISTED = {b"txt", b"htm", b"html", b"doc", b"xls", b"ppt", b"rtf", b"pdf", b"pgx", b"docx", b"xlsx", b"odt", b"ods"}
COPIED = {b"txt", b"htm", b"html"}


def named_parts(fixture, msg):
    """(name, decoded bytes) of each named part, in part order, as Python decodes them."""
    if fixture == "18-uuencode-body.eml":
        return [(b"inline.txt", make_eml.ATTACHMENT_SOURCES["inline.txt"])]
    if not msg.is_multipart():
        return []
    out = []
    for i, (ctype, ename, data, text) in enumerate(leaves(msg)):
        if i == 0 and not ename and ctype != "text/plain":
            ename = b"NoName0." + ctype.split("/")[1].encode()
        if fixture in SAFE_NAMES and ename:
            ename = SAFE_NAMES[fixture]
        if ctype == "application/mac-binhex40":
            data = make_eml.ATTACHMENT_SOURCES["mac.txt"]
        if ename:
            out.append((ename, data))
    return out


def extension(name: bytes) -> bytes:
    return name.rsplit(b".", 1)[1].lower() if b"." in name else b""


def tree(root, skip):
    """Every path below root but skip, with its content or link target."""
    found = {}
    for base, dirs, files in os.walk(root):
        rel = os.path.relpath(base, root)
        if rel == skip or rel.startswith(skip + os.sep):
            continue
        for f in dirs + files:
            p = os.path.join(base, f)
            if os.path.islink(p):
                found[p] = "-> " + os.readlink(p)
            elif os.path.isfile(p):
                with open(p, "rb") as fh:
                    found[p] = fh.read()
    return found


CONVERTER = "#!/bin/sh\nprintf 'converted %s\\n' \"$(basename \"$1\")\" > \"$2\"\n"


def make_converter(directory, script):
    path = os.path.join(directory, "docpress")
    with open(path, "w") as fh:
        fh.write(script)
    os.chmod(path, 0o700)


class Attachments(unittest.TestCase):
    """pbdrive with attachments on over the fixture mailbox and a fake converter."""

    def test_saved_files_sections_and_counts(self):
        with tempfile.TemporaryDirectory() as d:
            conv, work = os.path.join(d, "conv"), os.path.join(d, "work")
            os.mkdir(conv)
            os.mkdir(work)
            make_converter(conv, CONVERTER)
            before = tree(d, "work")
            pages = records(pbdrive("-a", "-c", conv, os.path.join(FIXTURES, "all-crlf.mbox"), work))
            self.assertEqual(tree(d, "work"), before)  # nothing outside the output directory
            texts = [v for t, v in pages if t == "TEXT"]
            with open(os.path.join(work, "AttachIdx.db"), "rb") as fh:
                idx = fh.read()
            with open(os.path.join(work, "AttachInfo.db"), "rb") as fh:
                info = fh.read()
            saved = set(os.listdir(os.fsencode(os.path.join(work, "Attach"))))
            names = fixture_files()
            self.assertEqual(len(texts), len(names))
            expected_saved, all_sections = set(), []
            for n, fixture in enumerate(names, 1):
                with self.subTest(fixture=fixture):
                    _, msg = read_message(fixture)
                    sections, total = b"", 0
                    for name, data in named_parts(fixture, msg):
                        if extension(name) not in LISTED:
                            continue
                        file_name = b"%d~" % n + name
                        expected_saved.add(file_name)
                        with open(os.path.join(os.fsencode(work), b"Attach", file_name), "rb") as fh:
                            self.assertEqual(fh.read(), data, file_name)
                        if extension(name) in COPIED:
                            if not data:
                                continue
                            text = data.replace(b"\0", b" ")
                        else:
                            text = b"converted " + file_name + b"\n"
                        sections += b"<T_ATTACH>" + name + b"</T_ATTACH>\r\n" + text
                        all_sections.append(name)
                        total += 1
                    page = texts[n - 1]
                    self.assertEqual(page[page.index(b"</BODY>\n") + 8:], sections)
                    count, _ = struct.unpack_from("<ii", idx, (n - 1) * 8)
                    self.assertEqual(count, total)
            self.assertEqual(saved, expected_saved)
            self.assertGreater(len(all_sections), 5)
            # One record per section, each named as its saved file.
            self.assertEqual(len(info), 266 * len(all_sections))
            got = [info[i * 266 + 4:i * 266 + 264].split(b"\0")[0] for i in range(len(all_sections))]
            self.assertEqual(got, all_sections)

    def test_killed_driver_leaves_no_converter_running(self):
        with tempfile.TemporaryDirectory() as d:
            conv, work = os.path.join(d, "conv"), os.path.join(d, "work")
            os.mkdir(conv)
            os.mkdir(work)
            pid_file = os.path.join(d, "pid")
            make_converter(conv, "#!/bin/sh\necho $$ > '%s.tmp'; mv '%s.tmp' '%s'\nexec sleep 60\n"
                           % (pid_file, pid_file, pid_file))
            driver = subprocess.Popen([PBDRIVE, "-a", "-c", conv, os.path.join(FIXTURES, "all-crlf.mbox"), work],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 20
            while not os.path.exists(pid_file) and time.monotonic() < deadline:
                time.sleep(0.02)
            self.assertTrue(os.path.exists(pid_file))
            with open(pid_file) as fh:
                pid = int(fh.read())
            driver.kill()
            driver.wait()
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                try:
                    with open("/proc/%d/stat" % pid) as fh:
                        state = fh.read().rsplit(")", 1)[1].split()[0]
                except FileNotFoundError:
                    state = "gone"
                if state in ("gone", "Z", "X"):
                    break
                time.sleep(0.02)
            self.assertIn(state, ("gone", "Z", "X"))


# A PDF that LibreOffice wrote (the framework's fixture), attached by the messages below.
OFFICE_PDF = os.path.join(HERE, "..", "..", "filters", "framework", "tests", "data", "office.pdf")


def pdf_first_line() -> bytes:
    """The PDF's first line of text as poppler's pdftotext reads it."""
    out = subprocess.run(["pdftotext", OFFICE_PDF, "-"], check=True, capture_output=True).stdout
    return out.split(b"\n", 1)[0].strip()


def inner_message(subject, text, cte="base64"):
    inner = email.message.EmailMessage()
    inner["From"] = "origin@example.com"
    inner["Subject"] = subject
    inner.set_content(text, cte=cte)
    return inner


def python_written():
    """(label, bytes) of messages as Python's email package writes them (policy default):
    non-ASCII file names in RFC 2231 form (single and continued), a message that is one
    PDF, a forwarded message as the whole body and as a part, a digest (one of its parts
    without header lines), and two attachments of one name."""
    from email.message import EmailMessage, Message
    from email.mime.message import MIMEMessage
    from email.mime.multipart import MIMEMultipart
    with open(OFFICE_PDF, "rb") as fh:
        pdf = fh.read()
    made = []

    m = EmailMessage()
    m["From"] = "a@example.com"
    m["Subject"] = "郵件閘道：以 RFC 2231 命名的附件，與一個很長的中文主旨，看看每一個字是否都完整無缺地留下來"
    m.set_content("see the report")
    m.add_attachment(pdf, maintype="application", subtype="pdf", filename="報告.pdf")
    m.add_attachment("說明文字".encode("utf-8"), maintype="text", subtype="plain",
                     filename="很長的檔案名稱" * 5 + ".txt")
    made.append(("rfc2231 names", m.as_bytes()))

    m = EmailMessage()
    m["From"] = "scanner@example.com"
    m["Subject"] = "scan"
    m.set_content(pdf, maintype="application", subtype="pdf", filename="掃描.pdf")
    made.append(("one attachment", m.as_bytes()))

    m = EmailMessage()
    m["From"] = "a@example.com"
    m["Subject"] = "forwarded"
    m.set_content(inner_message("inner", "forwarded words here\n轉寄的內容\n"))
    made.append(("forwarded body", m.as_bytes()))

    inner = inner_message("inner two", "enclosed words there\n")
    inner.add_attachment(b"attached notes\n", maintype="text", subtype="plain", filename="notes.txt")
    m = EmailMessage()
    m["From"] = "a@example.com"
    m["Subject"] = "forwarded as a part"
    m.set_content("see below")
    m.add_attachment(inner)
    made.append(("forwarded part", m.as_bytes()))

    d = MIMEMultipart("digest")
    d["From"] = "list@example.com"
    d["Subject"] = "digest"
    d.attach(MIMEMessage(inner_message("first", "digest first words\n")))
    bare = Message()  # no header lines: a digest's part is a message by default
    bare.set_default_type("message/rfc822")
    bare.set_payload([inner_message("second", "digest second words\n", cte="quoted-printable")])
    d.attach(bare)
    made.append(("digest", d.as_bytes()))

    m = EmailMessage()
    m["From"] = "a@example.com"
    m["Subject"] = "same names"
    m.set_content("two files")
    m.add_attachment(b"first file\n", maintype="text", subtype="plain", filename="notes.txt")
    m.add_attachment(b"second file\n", maintype="text", subtype="plain", filename="notes.txt")
    made.append(("one name twice", m.as_bytes()))
    return made


def python_reading(raw):
    """What Python's email package reads from a message: (named parts as (name, bytes),
    texts of the unnamed text/plain leaves), walking into enclosed messages."""
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    named, texts = [], []
    for part in msg.walk():
        if part.is_multipart():
            continue  # multiparts and enclosed messages: their leaves follow
        name = part.get_filename()
        if name:
            named.append((iconv_cp950(name), part.get_payload(decode=True)))
        elif part.get_content_type() == "text/plain":
            texts.append(iconv_cp950(part.get_content()))
    return msg, named, texts


class PythonWritten(unittest.TestCase):
    """Messages that Python's email package writes, read back by Python and by pbdrive."""

    def test_decoded_as_python_reads_them(self):
        for label, raw in python_written():
            with self.subTest(message=label):
                msg, named, texts = python_reading(raw)
                got = dict()
                parts = []
                for tag, value in records(pbdrive_on_bytes(raw)):
                    if tag == "NAME":
                        parts.append([value])
                    elif tag in ("TYPE", "DATA"):
                        parts[-1].append(value)
                    else:
                        got[tag] = value
                subject = iconv_cp950(str(msg["Subject"]))
                self.assertEqual(got["SUBJECT"], big5_cut(subject, 80))
                ours = [(p[0], p[2]) for p in parts if p[0]]
                self.assertEqual([d for _, d in ours], [d for _, d in named])
                expected_names = [n for n, _ in named]
                self.assertEqual(len(set(n.lower() for n, _ in ours)), len(ours))  # each a file of its own
                for (name, _), expected in zip(ours, expected_names):
                    if expected_names.count(expected) == 1:
                        self.assertEqual(name, expected)
                    else:  # a repeated name made distinct, its extension kept
                        stem, ext = os.path.splitext(expected)
                        self.assertTrue(name.startswith(stem) and name.endswith(ext), name)
                body = got["BODY"].replace(b"\r\n", b"\n")
                for text in texts:
                    self.assertIn(text.strip(b"\n"), body)
                # Neither header lines of enclosed messages nor encoded text are indexed.
                for stray in (b"Subject:", b"Content-", b"MIME-Version", b"=\n"):
                    self.assertNotIn(stray, body)

    def test_attached_and_enclosed_words_are_indexed(self):
        first_line = pdf_first_line()
        self.assertTrue(first_line)
        converter = os.path.join(os.path.dirname(PBDRIVE), "docpress")
        self.assertTrue(os.access(converter, os.X_OK), converter)
        with tempfile.TemporaryDirectory() as d:
            box = mailbox.mbox(os.path.join(d, "written"))
            made = python_written()
            for _, raw in made:
                box.add(email.message_from_bytes(raw, policy=email.policy.compat32))
            box.close()
            work = os.path.join(d, "work")
            pages = records(pbdrive("-a", os.path.join(d, "written"), work))
            texts = [v for t, v in pages if t == "TEXT"]
            attach = os.path.join(os.fsencode(work), b"Attach")
            self.assertEqual(len(texts), len(made))

            def section(page, name):
                start = page.index(b"<T_ATTACH>" + name + b"</T_ATTACH>")
                end = page.find(b"<T_ATTACH>", start + 1)
                return page[start:end if end >= 0 else len(page)]

            with open(OFFICE_PDF, "rb") as fh:
                pdf = fh.read()
            for n, name in ((1, "報告.pdf"), (2, "掃描.pdf")):
                with self.subTest(pdf=name):
                    big5 = iconv_cp950(name)
                    self.assertIn(first_line, section(texts[n - 1], big5))
                    with open(os.path.join(attach, b"%d~" % n + big5), "rb") as fh:
                        self.assertEqual(fh.read(), pdf)
            self.assertIn(b"forwarded words here", texts[2])
            self.assertIn(iconv_cp950("轉寄的內容"), texts[2])
            self.assertIn(b"enclosed words there", texts[3])
            self.assertIn(b"attached notes", section(texts[3], b"notes.txt"))
            self.assertIn(b"digest first words", texts[4])
            self.assertIn(b"digest second words", texts[4])
            self.assertIn(b"first file", section(texts[5], b"notes.txt"))
            self.assertIn(b"second file", section(texts[5], b"notes(2).txt"))
            with open(os.path.join(attach, b"6~notes.txt"), "rb") as fh:
                self.assertEqual(fh.read(), b"first file\n")
            with open(os.path.join(attach, b"6~notes(2).txt"), "rb") as fh:
                self.assertEqual(fh.read(), b"second file\n")


def pbdrive_on_bytes(raw: bytes) -> bytes:
    with tempfile.NamedTemporaryFile(suffix=".eml") as fh:
        fh.write(raw)
        fh.flush()
        return pbdrive("--decode", fh.name)


class StoreRoad(unittest.TestCase):
    """Every corpus read through a mail-client store (libmboxpull.so beside the gateway,
    the store holding the mailbox as one of its mbox folders) and as a mailbox, with
    attachments off and on: the same pages (body, attachment sections and their names),
    the same property records (dates, subjects, senders) and the same attachment files."""

    def test_store_and_mailbox_give_the_same_pages(self):
        with tempfile.TemporaryDirectory() as d:
            written = os.path.join(d, "written.mbox")
            box = mailbox.mbox(written)
            for _, raw in python_written():
                box.add(email.message_from_bytes(raw, policy=email.policy.compat32))
            box.close()
            conv = os.path.join(d, "conv")
            os.mkdir(conv)
            make_converter(conv, CONVERTER)
            boxes = [os.path.join(FIXTURES, b) for b in ("all-crlf.mbox", "all-lf.mbox", "unix.mbox", "unix-rd.mbox")]
            compared = 0
            for path in boxes + [written]:
                name = os.path.basename(path)
                store = os.path.join(d, "store-" + name)
                os.mkdir(store)
                with open(path, "rb") as src, open(os.path.join(store, name), "wb") as dst:
                    dst.write(src.read())
                for attachments in (False, True):
                    with self.subTest(mailbox=name, attachments=attachments):
                        got = {}
                        for road, source in (("store", "Outlook:" + name), ("mailbox", path)):
                            work = os.path.join(d, "work-%s-%s-%d" % (road, name, attachments))
                            args = ["-a", "-c", conv] if attachments else []
                            pages = records(pbdrive(*args, source, work, store=store if road == "store" else None))
                            files = {}
                            for f in ("MailProperty.db", "AttachIdx.db", "AttachInfo.db"):
                                if os.path.exists(os.path.join(work, f)):
                                    with open(os.path.join(work, f), "rb") as fh:
                                        files[f] = fh.read()
                            attach = os.path.join(work, "Attach")
                            saved = tree(attach, "-") if os.path.isdir(attach) else {}
                            got[road] = ([v for t, v in pages if t == "TEXT"], files,
                                         {os.path.relpath(k, attach): v for k, v in saved.items()})
                        store_pages, mailbox_pages = got["store"][0], got["mailbox"][0]
                        self.assertEqual(len(store_pages), len(mailbox_pages))
                        for n, (a, b) in enumerate(zip(store_pages, mailbox_pages), 1):
                            self.assertEqual(a, b, "message %d" % n)
                        self.assertEqual(got["store"][1], got["mailbox"][1])
                        self.assertEqual(got["store"][2], got["mailbox"][2])
                        compared += len(store_pages)
            self.assertEqual(compared, 2 * (27 + 27 + 40 + 15 + len(python_written())))


class Generator(unittest.TestCase):
    def test_rerun_gives_committed_bytes(self):
        with tempfile.TemporaryDirectory() as d:
            subprocess.run([sys.executable, os.path.join(HERE, "tools", "make_eml.py"), d], check=True)
            made = sorted(os.listdir(d))
            self.assertEqual(made, sorted(f for f in os.listdir(FIXTURES)))
            for f in made:
                with open(os.path.join(d, f), "rb") as a, open(os.path.join(FIXTURES, f), "rb") as b:
                    self.assertEqual(a.read(), b.read(), f)


if __name__ == "__main__":
    PBDRIVE = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
