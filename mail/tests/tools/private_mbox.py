"""A committed mailbox read through Python's mailbox module from a private copy: the module
opens its file for update, and tests that run side by side share the committed fixtures
(mail/tests/fixtures, mail/tests/store). Used by mail/tests/oracle_test.py,
mail/mboxpull/tests/store_oracle_test.py and bench/mail_roads_compare.py.
"""
import contextlib
import mailbox
import os
import shutil
import tempfile


@contextlib.contextmanager
def private_mbox(path):
    """mailbox.mbox over a copy of the file at path, closed and removed afterwards."""
    with tempfile.TemporaryDirectory(prefix="qm-mbox-") as d:
        copy = os.path.join(d, os.path.basename(path))
        shutil.copyfile(path, copy, follow_symlinks=False)
        box = mailbox.mbox(copy, create=False)
        try:
            yield box
        finally:
            box.close()
