#!/usr/bin/env python3
"""The fixture store (mail/tests/store) through the mboxpull stand-in, read three ways:
mpdrive over libmboxpull.so (the store's framing over the gateway's decoder), Python's
email package (default policy) and the gateway's decoder alone (pbdrive --decode) over
the same .eml files. Subject, sender, date text and the words of the body agree with
Python's; the attachments the stand-in saves hold Python's payload bytes. CPython's own
email test messages, where installed, are read by both roads too. Also checks that
rerunning the store generator gives the committed files.

    store_oracle_test.py MPDRIVE PBDRIVE [unittest arguments]
"""
import email
import email.policy
import filecmp
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
MAIL_TESTS = os.path.join(HERE, "..", "..", "tests")
STORE = os.path.join(MAIL_TESTS, "store")
sys.path.insert(0, os.path.join(MAIL_TESTS, "tools"))
import make_store  # noqa: E402
from private_mbox import private_mbox  # noqa: E402

MPDRIVE = None
PBDRIVE = None


def records(output: bytes):
    """(tag, value) pairs of the drivers' "<tag> <length>\\n<bytes>\\n" records."""
    out, at = [], 0
    while at < len(output):
        nl = output.index(b"\n", at)
        tag, length = output[at:nl].split(b" ")
        start = nl + 1
        end = start + int(length)
        out.append((tag.decode(), output[start:end]))
        at = end + 1
    return out


def big5(b: bytes) -> str:
    return b.decode("cp950", errors="replace")


def squeeze(text: str) -> str:
    return " ".join(re.sub(r"[\x00-\x1f\x7f]", " ", text).split())


def words(text: str) -> set:
    return set(re.findall(r"\w+", text))


def run_mpdrive(*args, store=STORE):
    env = dict(os.environ, MBOXPULL_STORE=store)
    return records(subprocess.run([MPDRIVE, *args], check=True, capture_output=True, env=env).stdout)


def messages(recs):
    """Messages of an mpdrive read: dicts of their fields, attachments as (name, saved)."""
    out = []
    for tag, value in recs:
        if tag == "SUBJECT":
            out.append({"attachments": []})
        if not out:
            continue
        if tag == "ATTACH":
            out[-1]["attachments"].append([value, None])
        elif tag == "SAVED":
            out[-1]["attachments"][-1][1] = value.decode()
        else:
            out[-1][tag] = value
    return out


def raw_header(raw: bytes, name: str) -> bytes:
    """The first header field called name as written, unfolded."""
    head = raw.split(b"\r\n\r\n", 1)[0].replace(b"\r\n", b"\n")
    m = re.search(rb"^" + name.encode() + rb":[ \t]*(.*(?:\n[ \t].*)*)", head, re.I | re.M)
    return m.group(1).replace(b"\n", b"") if m else b""


def header_expected(msg, name: str) -> str:
    """Python's decoded header text; undeclared 8-bit text Python cannot read is kept as
    the Big5 it is."""
    text = squeeze(str(msg[name] or ""))
    if "\ufffd" in text:
        text = squeeze(big5(raw_header(msg.raw, name)))
    return text


def python_body(msg) -> str:
    part = msg.get_body(preferencelist=("plain", "html"))
    return part.get_content() if part is not None else ""


class ThreeWays(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.files = sorted(f for f in os.listdir(os.path.join(STORE, "archive")) if f.endswith(".eml"))
        cls.pulled = messages(run_mpdrive("read", "archive", cls.tmp.name))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def each(self):
        self.assertEqual(len(self.pulled), len(self.files))
        for name, pulled in zip(self.files, self.pulled):
            path = os.path.join(STORE, "archive", name)
            with open(path, "rb") as fh:
                raw = fh.read()
            msg = email.message_from_bytes(raw, policy=email.policy.default)
            msg.raw = raw
            ours = dict(records(subprocess.run([PBDRIVE, "--decode", path], check=True,
                                               capture_output=True).stdout))
            yield name, pulled, msg, ours

    def test_subject_sender_and_date(self):
        for name, pulled, msg, ours in self.each():
            with self.subTest(name):
                subject = header_expected(msg, "subject")
                self.assertEqual(squeeze(big5(pulled["SUBJECT"])), subject)
                self.assertEqual(squeeze(big5(ours["SUBJECT"])), subject)
                sender = header_expected(msg, "from")
                self.assertEqual(squeeze(big5(pulled["SENDER"])), sender)
                self.assertEqual(words(big5(ours["SENDER"])), words(sender))
                date = squeeze(big5(raw_header(msg.raw, "date")))
                self.assertEqual(squeeze(big5(pulled["DATE"])), date)
                self.assertEqual(squeeze(big5(ours["DATE"])), date)

    def test_body_words(self):
        for name, pulled, msg, ours in self.each():
            with self.subTest(name):
                expected = words(python_body(msg))
                self.assertEqual(words(big5(pulled["BODY"])), expected)
                self.assertEqual(words(big5(ours["BODY"])), expected)

    def test_attachments_hold_python_payload_bytes(self):
        for name, pulled, msg, ours in self.each():
            with self.subTest(name):
                leaves = [p for p in msg.walk() if not p.is_multipart()]
                expected = [(p.get_filename(), p.get_payload(decode=True)) for p in leaves if p.get_filename()]
                # A first part without a name that is no plain text (an HTML-only message's
                # HTML) is kept as "NoName0.<subtype>", as a mailbox gives it.
                if msg.is_multipart() and leaves and not leaves[0].get_filename() and \
                        leaves[0].get_content_type() != "text/plain":
                    expected.insert(0, ("NoName0." + leaves[0].get_content_subtype(),
                                        leaves[0].get_payload(decode=True)))
                got = []
                for att_name, saved in pulled["attachments"]:
                    with open(saved, "rb") as fh:
                        got.append((big5(att_name), fh.read()))
                self.assertEqual(got, expected)
        names = [big5(n) for n, _ in self.pulled[-1]["attachments"]]
        self.assertEqual(names, ["notes.txt", "budget.xls", "報告.txt", "ATT00001.dat", "photo.bin"])


# CPython's own email test messages (Debian's libpython3.11-testsuite), mail nobody here wrote.
PYTHON_CORPUS = "/usr/lib/python3.11/test/test_email/data"


def reader_text(msg) -> str:
    """The text a reader of the message sees as its body: every plain-text part without a
    file name, enclosed messages' too; a message without any shows its first HTML part
    without a name, its tags dropped. Retrieval notes (external bodies) hold none."""
    plain, html_parts = [], []
    stack = [msg]
    while stack:
        part = stack.pop(0)
        ctype = part.get_content_type()
        if ctype == "message/external-body":
            continue
        if part.is_multipart():
            stack[0:0] = part.get_payload()
            continue
        if part.get_filename() or part.get_content_disposition() == "attachment":
            continue
        if ctype in ("text/plain", "text/html"):
            try:
                text = part.get_content()
            except (LookupError, ValueError):
                text = (part.get_payload(decode=True) or b"").decode("latin-1")
            (plain if ctype == "text/plain" else html_parts).append(text)
    if plain:
        return "\n".join(plain)
    return html.unescape(re.sub(r"(?s)<[^>]*>", " ", html_parts[0])) if html_parts else ""


def big5_words(text: str) -> set:
    """The words of a text that Big5 can hold (the others cannot reach a page)."""
    out = set()
    for w in words(text):
        try:
            w.encode("cp950")
            out.add(w)
        except UnicodeEncodeError:
            pass
    return out


@unittest.skipUnless(os.path.isdir(PYTHON_CORPUS),
                     "CPython's email test messages are missing (scripts/setup corpora installs them)")
class PythonCorpus(unittest.TestCase):
    """CPython's email test messages as files of a store folder, read by mpdrive and by the
    gateway's decoder as a mailbox reads them: the same body, attachment names and date on
    both roads, and every word Python's email package (default policy) reads in the text
    a reader sees is in the body."""

    def test_both_roads_against_python(self):
        names = sorted(f for f in os.listdir(PYTHON_CORPUS) if f.endswith(".txt"))
        self.assertGreater(len(names), 40)
        with tempfile.TemporaryDirectory() as d:
            os.makedirs(os.path.join(d, "store", "corpus"))
            for name in names:
                shutil.copyfile(os.path.join(PYTHON_CORPUS, name),
                                os.path.join(d, "store", "corpus", name[:-4] + ".eml"))
            pulled = messages(run_mpdrive("read", "corpus", os.path.join(d, "out"),
                                          store=os.path.join(d, "store")))
            self.assertEqual(len(pulled), len(names))
            for name, store in zip(names, pulled):
                with self.subTest(name):
                    path = os.path.join(d, "store", "corpus", name[:-4] + ".eml")
                    decoded = records(subprocess.run([PBDRIVE, "--decode", path], check=True,
                                                     capture_output=True).stdout)
                    fields = dict(decoded)
                    self.assertEqual(store["BODY"], fields["BODY"])
                    self.assertEqual(store["DATE"], fields["DATE"])
                    self.assertEqual([n for n, _ in store["attachments"]],
                                     [v for t, v in decoded if t == "NAME" and v])
                    with open(path, "rb") as fh:
                        msg = email.message_from_bytes(fh.read(), policy=email.policy.default)
                    lost = big5_words(reader_text(msg)) - words(big5(fields["BODY"]))
                    self.assertEqual(lost, set())


class StoreLevel(unittest.TestCase):
    def test_listing(self):
        recs = run_mpdrive("list")
        keys = [v.decode() for t, v in recs if t == "KEY"]
        ready = [v.decode() for t, v in recs if t == "READY"]
        self.assertEqual(keys, [".", ".Work", ".Work.Projects", ".broken", "archive", "lists.mbox",
                                "%E4%B8%AD%E6%96%87"])
        self.assertEqual(ready, ["0", "0", "0", "-1", "0", "0", "0"])

    def test_mbox_against_python_mailbox(self):
        expected = []
        with private_mbox(os.path.join(STORE, "lists.mbox")) as box:
            for m in box:
                msg = email.message_from_bytes(m.as_bytes(), policy=email.policy.default)
                msg.raw = m.as_bytes().replace(b"\n", b"\r\n")
                expected.append(header_expected(msg, "subject"))
        with tempfile.TemporaryDirectory() as d:
            got = [squeeze(big5(v)) for t, v in run_mpdrive("read", "lists.mbox", d) if t == "SUBJECT"]
        self.assertEqual(got, expected)

    def test_maildir_against_python_mailbox(self):
        import mailbox
        for key, folder in [(".", None), (".Work", "Work"), (".Work.Projects", "Work.Projects")]:
            with self.subTest(key):
                box = mailbox.Maildir(STORE, factory=None, create=False)
                if folder:
                    box = box.get_folder(folder)
                # cur/ then new/, each by file name.
                keys = sorted(box.keys(), key=lambda k: (box._toc[k].split("/")[0] != "cur", box._toc[k]))
                expected = [squeeze(str(email.message_from_bytes(box.get_bytes(k),
                                                                 policy=email.policy.default)["subject"]))
                            for k in keys]
                with tempfile.TemporaryDirectory() as d:
                    got = [squeeze(big5(v)) for t, v in run_mpdrive("read", key, d) if t == "SUBJECT"]
                self.assertEqual(got, expected)

    def test_missing_store_fails_login(self):
        env = dict(os.environ, MBOXPULL_STORE="/nonexistent/quillmere-store")
        result = subprocess.run([MPDRIVE, "list"], capture_output=True, env=env)
        self.assertEqual(result.returncode, 1)


class Generator(unittest.TestCase):
    def test_rerun_gives_committed_files(self):
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "store")
            subprocess.run([sys.executable, make_store.__file__, out], check=True)
            made = sorted(os.path.relpath(os.path.join(r, f), out) for r, _, fs in os.walk(out) for f in fs)
            have = sorted(os.path.relpath(os.path.join(r, f), STORE) for r, _, fs in os.walk(STORE) for f in fs)
            self.assertEqual(made, have)
            for rel in made:
                self.assertTrue(filecmp.cmp(os.path.join(out, rel), os.path.join(STORE, rel), shallow=False), rel)


if __name__ == "__main__":
    MPDRIVE, PBDRIVE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
