// Offscreen tests of the database add/edit dialog over a scratch program directory: a
// new document database with the next free id, an existing entry loaded and its
// refusals, three mail stores from the mail-store dialog saved as three consecutive ids
// (the list empties), a folder of the mail-client store saved and built by the real
// index builder, and no free id refused.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "common/ini.h"
#include "common/strings.h"
#include "desktop/app.h"
#include "desktop/catalogue/kinds.h"
#include "desktop/forms/mail_form.h"
#include "desktop/forms/rebuild_form.h"
#include "desktop/messages.h"
#include "desktop/text_ids.h"
#include "desktop/tests/sink_fixture.h"
#include "desktop/texts.h"
#include "platform/process.h"
#include "testsupport/test_files.h"

#include <unistd.h>

using namespace qm;

// Each test writes its own vesprin.ini into a fresh temporary program directory, builds a
// TRebuildForm over it, drives the widgets and reads the saved ini back through value(). Every
// message box a click raises must be queued with expect() before that click, and cleanup() fails
// the test if a queued message was never shown.
class RebuildFormTest : public QObject {
  Q_OBJECT

  static std::string value(const test::TempDir& dir, const std::string& sec, const std::string& key) {
    IniTree ini;
    ini.load(dir / "vesprin.ini");
    return ini.get(sec, key).value_or("<none>");
  }
  void expect(int id) {
    // Queues one information box answered with OK. Only the text varies between the form's success
    // and refusal messages.
    sink_.expect(load_text(id), load_text(text::kCaptionInformation), kStyleInformation, kAnswerOk);
  }
  // A single sink is shared by every test function. It is installed once in initTestCase and
  // detached in cleanupTestCase.
  ScriptedMessageSink sink_;

 private slots:
  void initTestCase() { QVERIFY(test::load_texts_with_sink(sink_)); }
  // Clears the global sink before sink_ is destroyed along with the test object.
  void cleanupTestCase() { message_set_sink(nullptr); }
  void cleanup() { test::check_sink_done(sink_); }

  void newDocumentDatabase() {
    test::TempDir dir{"qm-rebuild-"};
    const std::string docs = dir.sub("docs");
    test::write_file(dir / "vesprin.ini",
                     "[INDEX]\n1=1\n[DB-1]\nDescription=One\nWorkDir=" + dir.path() + "DB/one/\n");
    TRebuildForm f(dir.path());
    f.show();
    // No DatabaseId is set before show(), so the form opens in adding mode. PDF is checked by
    // default, and Apply stays disabled until something changes.
    QVERIFY(f.Adding());
    QCOMPARE(f.DatabaseId, 2);
    QVERIFY(f.chkPdf->isChecked());
    QVERIFY(!f.btnApply->isEnabled());
    // A name of "0" is refused as empty, and the dialog stays open.
    f.editDBName->setText(QStringLiteral("0"));
    f.editHtmDir->setText(QString::fromStdString(docs));
    expect(text::kMsgNameEmpty);
    f.btnOk->click();
    QVERIFY(f.isVisible());
    f.editDBName->setText(QStringLiteral("  Papers "));
    // With all six of these types unchecked, only the text and HTML groups remain. Each group is
    // saved as its full list of extensions.
    for (QCheckBox* b : {f.chkPgx, f.chkWord, f.chkExcel, f.chkPower, f.chkPdf, f.chkRTF}) b->setChecked(false);
    expect(text::kMsgDatabaseAdded);
    f.btnOk->click();
    QCOMPARE(f.result(), int(QDialog::Accepted));
    QCOMPARE(f.editDBName->text(), QStringLiteral("Papers"));
    QCOMPARE(value(dir, "DB-2", "LocalFileType"), std::string("txt,text,htm,html,shtml,xhtml"));
    // Registering "2=1" under [INDEX] makes the new id counted as used.
    QCOMPARE(value(dir, "INDEX", "2"), std::string("1"));
  }

  void existingEntryAndIndexFolderInUse() {
    test::TempDir dir{"qm-rebuild-"};
    const std::string docs = dir.sub("docs");
    test::write_file(dir / "vesprin.ini",
                     "[INDEX]\n1=1\n2=1\n[DB-1]\nDescription=One\nWorkDir=/x/db/\n"
                     "[DB-2]\nDescription=Two\nHtmlDir=" + docs + "\nWorkDir=/x/two/\nLocalFileType=txt,log,htm\n");
    TRebuildForm f(dir.path());
    // Setting DatabaseId before show() selects edit mode for that id. The mail kind can then no
    // longer be chosen.
    f.DatabaseId = 2;
    f.show();
    QVERIFY(!f.Adding());
    QVERIFY(f.chkTxt->isChecked() && f.chkHtm->isChecked() && !f.chkPdf->isChecked());
    QCOMPARE(f.OtherExtensions(), std::string("log"));
    QVERIFY(!f.radioMail->isEnabled());
    // DB-1's WorkDir is "/x/db/", so the check matches it without the trailing slash. Because
    // nothing was saved, Apply stays enabled.
    f.editIndexDirMail->setText(QStringLiteral("/x/db"));
    expect(text::kMsgIndexDirUsed);
    f.btnApply->click();
    QVERIFY(f.btnApply->isEnabled());
    f.editIndexDirMail->setText(QStringLiteral("/x/two"));
    expect(text::kMsgDatabaseChanged);
    f.btnApply->click();
    QVERIFY(!f.btnApply->isEnabled());
    // The checked groups are written in full, with the other extensions appended after them.
    QCOMPARE(value(dir, "DB-2", "LocalFileType"), std::string("txt,text,htm,html,shtml,xhtml,log"));
    QCOMPARE(value(dir, "DB-2", "WorkDir"), std::string("/x/two/"));
  }

  void threeStoresThreeIds() {
    test::TempDir dir{"qm-rebuild-"};
    const std::string mail = dir.sub("mail");
    // The 2048-byte files named .mbx are what the Outlook Express 4 kind lists.
    for (const char* n : {"a.mbx", "b.mbx", "c.mbx"}) test::write_file(mail + n, std::string(2048, 'm'));
    test::write_file(dir / "vesprin.ini", "[INDEX]\n1=1\n[DB-1]\nDescription=One\nWorkDir=/x/one/\n");
    TRebuildForm f(dir.path());
    f.show();
    f.radioMail->click();
    QCOMPARE(f.PageControl1->currentWidget(), f.TabSheet2);
    // The kind is chosen by its item data rather than by its caption.
    f.cmbMailType->setCurrentIndex(f.cmbMailType->findData(int(kMailOutlookExpress4)));
    // btnSel opens the mail-store dialog modally, so these steps are queued to run inside its
    // event loop. QTRY_VERIFY waits until the Find button is enabled again, which marks the search
    // as finished.
    QTimer::singleShot(0, &f, [&] {
      TMailForm* m = f.mailForm();
      m->editMailFolder->setEditText(QString::fromStdString(mail));
      m->btnFindMail->click();
      QTRY_VERIFY(m->btnFindMail->isEnabled());
      for (int i = 0; i < m->lvFind->topLevelItemCount(); ++i) m->lvFind->topLevelItem(i)->setSelected(true);
      m->btnOk->click();
    });
    f.btnSel->click();
    // The three selected stores fill the combo box, and the first store's name "a" is placed in
    // the name box.
    QCOMPARE(f.cmbMailDBName->count(), 3);
    QVERIFY(f.cmbMailDBName->isVisible());
    QCOMPARE(f.editDBName->text(), QStringLiteral("a"));
    expect(text::kMsgDatabaseAdded);
    // One Apply with a single message saves all three stores under consecutive ids 2, 3 and 4 and
    // empties the combo box.
    f.btnApply->click();
    QCOMPARE(f.cmbMailDBName->count(), 0);
    QCOMPARE(value(dir, "DB-2", "Description"), std::string("a"));
    QCOMPARE(value(dir, "DB-3", "Description"), std::string("b"));
    QCOMPARE(value(dir, "DB-4", "Description"), std::string("c"));
    // The ";"-joined fields are the gateway library, the store file and the work folder. The work
    // folder defaults to DB/<name>/ under the program directory.
    QCOMPARE(value(dir, "DB-4", "DataInputPort"),
             dir.path() + "libpostbridge.so;" + mail + "c.mbx;" + dir.path() + "DB/c/");
    QCOMPARE(value(dir, "DB-4", "MailType"), std::string("0"));
  }

  // Each kind of the list, chosen by its caption, searches for its own files in one
  // folder holding the mail of several programs, and the database is saved with that
  // kind's MailType: a Unix mailbox is found by its first line and saved as one.
  void everyKindFindsItsFilesAndKeepsItsType() {
    test::TempDir dir{"qm-rebuild-"};
    const std::string mail = dir.sub("mail");
    const std::string from = "From alice@example.org Fri Dec 11 11:52:53 2026\nSubject: hi\n\nHello.\n";
    test::write_file(mail + "inbox", from);
    test::write_file(mail + "inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    test::write_file(mail + "old.mbx", std::string(2048, 'm'));
    test::write_file(mail + "new.dbx", std::string(2048, 'd'));
    test::write_file(mail + "Sent", std::string(2048, 's'));
    test::write_file(mail + "Sent.snm", "summary");
    test::write_file(mail + "In.toc", "toc");
    test::write_file(mail + "In.mbx", std::string(2048, 'e'));
    // [INDEX] is empty, so each save takes the next id, and the counter below mirrors it.
    test::write_file(dir / "vesprin.ini", "[INDEX]\n");
    // Caption, the files its search lists, the source saved, the MailType saved.
    const struct {
      int caption;
      QStringList listed;
      const char* source;
      const char* type;
    } cases[] = {
        {text::kMailTypeMbox, {"inbox"}, "inbox", "5"},
        {text::kWizardOutlookExpress5Caption, {"new.dbx"}, "new.dbx", "1"},
        {text::kWizardOutlookExpress4Caption, {"In.mbx", "old.mbx"}, "In.mbx", "0"},
        {text::kWizardNetscapeCaption, {"Sent"}, "Sent", "2"},
        {text::kWizardEudoraCaption, {"In.mbx"}, "In.mbx", "3"},
    };
    int id = 0;
    for (const auto& c : cases) {
      ++id;
      // A new form is built for each kind, and it rereads the ini that the earlier saves wrote.
      TRebuildForm f(dir.path());
      f.show();
      f.radioMail->click();
      const int index = f.cmbMailType->findText(QString::fromStdString(load_text(c.caption)));
      QVERIFY2(index >= 0, load_text(c.caption).c_str());
      f.cmbMailType->setCurrentIndex(index);
      QStringList listed;
      QTimer::singleShot(0, &f, [&] {
        TMailForm* m = f.mailForm();
        m->editMailFolder->setEditText(QString::fromStdString(mail));
        m->btnFindMail->click();
        QTRY_VERIFY(m->btnFindMail->isEnabled());
        for (int i = 0; i < m->lvFind->topLevelItemCount(); ++i) listed << m->lvFind->topLevelItem(i)->text(0);
        if (!listed.isEmpty()) m->lvFind->topLevelItem(0)->setSelected(true);
        m->btnOk->click();
      });
      f.btnSel->click();
      // The list is sorted so the comparison does not depend on the dialog's order.
      listed.sort();
      QCOMPARE(listed, c.listed);
      f.editDBName->setText(QStringLiteral("box") + QString::number(id));
      // A distinct name and index folder are given so that five saves can share one program
      // directory.
      f.editIndexDirMail->setText(QString::fromStdString(dir.path() + "DB/box" + std::to_string(id)));
      expect(text::kMsgDatabaseAdded);
      f.btnApply->click();
      const std::string sec = "DB-" + std::to_string(id);
      QCOMPARE(value(dir, sec, "HtmlDir"), mail + c.source);
      QCOMPARE(value(dir, sec, "MailType"), std::string(c.type));
      // Shown again, the form offers the kind it was saved as.
      TRebuildForm again(dir.path());
      // The form is reopened on the id just saved, to check that the saved MailType maps back to
      // the same caption.
      again.DatabaseId = id;
      again.show();
      QCOMPARE(again.cmbMailType->currentText(), QString::fromStdString(load_text(c.caption)));
    }
  }

  // The mail-client kind over the stand-in mail-store library and the fixture store: the
  // folder chosen in the mail-store dialog is saved with its four-field DataInputPort, and
  // the real index builder builds it through the gateway.
  void storeFolderSavedAndBuilt() {
    test::TempDir dir{"qm-rebuild-"};
    // The built programs are linked into the temporary program directory, because DataInputPort
    // and the indexer run name files there.
    for (const char* file : {"indexer", "libpostbridge.so", "libmboxpull.so"})
      QVERIFY(symlink((std::string(QM_DIST_DIR) + "/" + file).c_str(), (dir / file).c_str()) == 0);
    // Points the store library at the fixture store. The variable is removed again after the
    // indexer run.
    setenv("MBOXPULL_STORE", (std::string(QM_SOURCE_DIR) + "/mail/tests/store").c_str(), 1);
    test::write_file(dir / "vesprin.ini", "[INDEX]\n1=1\n[DB-1]\nDescription=One\nWorkDir=/x/one/\n");
    TRebuildForm f(dir.path());
    f.show();
    f.radioMail->click();
    // For this kind the mail-store dialog opens in Outlook mode and lists the store's folders with
    // no Find click.
    f.cmbMailType->setCurrentIndex(f.cmbMailType->findData(int(kMailOutlook)));
    QTimer::singleShot(0, &f, [&] {
      TMailForm* m = f.mailForm();
      QVERIFY(m->OutlookMode());
      for (int i = 0; i < m->lvFind->topLevelItemCount(); ++i)
        if (m->lvFind->topLevelItem(i)->text(0) == QStringLiteral("store\\archive"))
          m->lvFind->topLevelItem(i)->setSelected(true);
      m->btnOk->click();
    });
    f.btnSel->click();
    // The name is taken from the last part of the folder path.
    QCOMPARE(f.editDBName->text(), QStringLiteral("archive"));
    expect(text::kMsgDatabaseAdded);
    f.btnApply->click();
    const std::string work = dir.path() + "DB/archive/";
    QCOMPARE(value(dir, "DB-2", "DataInputPort"),
             dir.path() + "libpostbridge.so;outlook:archive;" + work + ";store\\archive");

    ProcessOptions run;
    run.argv = {dir / "indexer", "-ncl", "-w0", "-f10", "-x2"};
    // A timeout is given so a hung indexer fails the test instead of blocking the run.
    run.timeout_ms = 120000;
    const ProcessResult r = process_run(run);
    unsetenv("MBOXPULL_STORE");
    // The indexer's whole output is printed if this check fails.
    QVERIFY2(r.output.find("\x1A\x1A") != std::string::npos, r.output.c_str());
    QVERIFY(r.output.find("0 [archive] - 15\r") != std::string::npos);
    // The file size must equal 15 × 168 bytes, in step with the 15 that the indexer reports for
    // [archive].
    QCOMPARE(test::read_file(work + "MailProperty.db").size(), size_t(15 * 168));
  }

  void noFreeIdRefused() {
    test::TempDir dir{"qm-rebuild-"};
    std::string ini = "[INDEX]\n";
    // Every id from 1 to 998 is taken, so the form finds no free id.
    for (int id = 1; id < 999; ++id) ini += std::to_string(id) + "=1\n";
    test::write_file(dir / "vesprin.ini", ini);
    TRebuildForm f(dir.path());
    f.show();
    f.editDBName->setText(QStringLiteral("Late"));
    expect(text::kMsgNoFreeDatabaseId);
    // Apply is refused with a message, and the dialog stays open.
    f.btnApply->click();
    QVERIFY(f.isVisible());
    // No section is written for id -1.
    QCOMPARE(value(dir, "DB--1", "Description"), std::string("<none>"));
  }
};

QTEST_MAIN(RebuildFormTest)
#include "rebuild_form_qtest.moc"
