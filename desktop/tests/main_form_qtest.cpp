// Offscreen tests of the main window: captions and title in both languages, the refusal
// without a configuration (message 9005 through the sink; the program's exit code 1),
// CacheDir written at creation, the history loaded and stored at close, the layout
// restored at first showing, the page-size captions, near-concept search without the
// lexicon, and the option boxes that follow their menu items.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QSignalSpy>
#include <QApplication>
#include <QTimer>
#include <functional>
#include <QLineEdit>
#include <QPushButton>
#include <QCompleter>
#include <QHeaderView>
#include <QMouseEvent>
#include <QAbstractItemView>
#include <QtTest>

#include "common/ini.h"
#include "common/strings.h"
#include "desktop/app.h"
#include "desktop/big5_qt.h"
#include "desktop/forms/database_tree.h"
#include "desktop/forms/env_fulltext_form.h"
#include "desktop/forms/rebuild_form.h"
#include "desktop/maker_pages.h"
#include "platform/shell_open.h"
#include "desktop/hit_list_model.h"
#include "desktop/main_form.h"
#include "desktop/messages.h"
#include "desktop/text_ids.h"
#include "desktop/tests/sink_fixture.h"
#include "desktop/texts.h"
#include "testsupport/test_files.h"

using namespace qm;

namespace {

// A program directory with the built resources beside a configuration of our own.
struct ProgramDir {
  // The scratch folder every ProgramDir owns; as a member it exists before the constructor body
  // writes into it.
  test::TempDir dir{"qm-desktop-"};
  // Copies the built resource bundle and vesprin.htm from the distribution folder, so resources
  // load from the scratch folder as they would from an installed program. The configuration is
  // written only when the text is non-empty, so ProgramDir("") leaves a folder without
  // vesprin.ini, which the refusal test needs and which the rename test fills in itself
  // afterwards.
  explicit ProgramDir(const std::string& ini) {
    const std::string dist = std::string(QM_DIST_DIR) + "/";
    test::write_file(dir / "quillmere.rcc", test::read_file(dist + "quillmere.rcc"));
    test::write_file(dir / "vesprin.htm", test::read_file(dist + "vesprin.htm"));
    if (!ini.empty()) test::write_file(dir / "vesprin.ini", ini);
  }
  // The tests append file names straight onto this, as in path() + "vesprin.ini", so it serves as
  // a folder prefix.
  std::string path() const { return dir.path(); }
};

// Expected captions are read from whichever text table is loaded at the time, so each comparison
// holds in either language without spelling the strings out.
QString T(int id) { return QString::fromStdString(load_text(id)); }

}  // namespace

// QtTest runs each private slot in turn and calls cleanup after each one, which drops the message
// sink and the loaded texts so no test inherits another's language or sink.
class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  // The program reads its configuration with the desktop's rules (the tree's catalogue).
  void cleanup() { test::drop_sink_and_texts(); }

  // The same configuration is shown once per language: resources are reloaded before each window
  // is built, because the window takes its captions from the texts loaded at creation.
  void captionsInBothLanguages() {
    ProgramDir pd("[VESPRIN]\nSearcher=/s\n");
    for (const char* language : {"en", "zh_TW"}) {
      QVERIFY(desktop_load_resources(pd.path(), language));
      auto form = desktop_create_main_window(pd.path());
      QVERIFY(form);
      QCOMPARE(form->windowTitle(), T(text::kTitleProduct) + "  " + T(text::kTitleVersion));
      QCOMPARE(form->mFile->title(), T(text::kMenuFile));
      QCOMPARE(form->mLexical->text(), T(text::kMenuLexical));
      QCOMPARE(form->mContent->text(), T(text::kPopProperty));
      QCOMPARE(form->btnSearch->text(), T(text::kButtonSearch));
      QCOMPARE(form->chkL->text(), T(text::kCheckLexical));
      QCOMPARE(form->ListView1->model()->headerData(4, Qt::Horizontal).toString(), T(text::kColumnDate));
      QCOMPARE(form->statusPanels[2]->text(), T(text::kStatusHits));
      QCOMPARE(form->lblCaption->text(), T(text::kTreeCaption));
      QVERIFY(!form->mFile->title().isEmpty());
    }
    // After the loop the zh_TW table is still loaded, so these two checks pin actual values: the
    // File menu is Chinese with its accelerator, while the title's two parts, joined by two
    // spaces, read the same as in English.
    QCOMPARE(QString::fromStdString(load_text(text::kMenuFile)), QString::fromUtf8("檔案(&F)"));
    QCOMPARE(QString::fromStdString(load_text(text::kTitleProduct)) + "  " +
                 QString::fromStdString(load_text(text::kTitleVersion)),
             QStringLiteral("Quillmere  2000"));
  }

  // The folder has a configuration but no quillmere.rcc, so loading resources fails; the window is
  // still created and every loaded caption is empty.
  void missingResourcesLeaveTextsEmpty() {
    test::TempDir dir;
    test::write_file(dir / "vesprin.ini", "[VESPRIN]\nA=1\n");
    QVERIFY(!desktop_load_resources(dir.path(), "en"));
    auto form = desktop_create_main_window(dir.path());
    QVERIFY(form);  // the program goes on
    QCOMPARE(form->mFile->title(), QString());
  }

  // With no vesprin.ini the window is refused: creation returns null after exactly one stop-style
  // message with the error caption, answered OK.
  void noConfigurationIsRefusedWithMessage9005() {
    ProgramDir pd("");
    QVERIFY(desktop_load_resources(pd.path(), "en"));
    ScriptedMessageSink sink;
    sink.expect(load_text(text::kMsgNoConfiguration), load_text(text::kCaptionError), kStyleStop,
                kAnswerOk);
    message_set_sink(&sink);
    QVERIFY(!desktop_create_main_window(pd.path()));
    QCOMPARE(QString::fromStdString(sink.failures()), QString());
    QCOMPARE(sink.pending(), size_t(0));
    // The refusal must not create a configuration file as a side effect.
    QVERIFY(!QFile::exists(QString::fromStdString(pd.path() + "vesprin.ini")));
  }

  // History entries are stored in Big5; entry 1 holds the Big5 bytes that the combo must show as
  // 中文.
  void creationWritesCacheDirAndLoadsHistory() {
    ProgramDir pd("[VESPRIN]\nSearcher=/s\n[HISTORY]\n0=alpha\n1=\xA4\xA4\xA4\xE5\n");
    QVERIFY(desktop_load_resources(pd.path(), "en"));
    auto form = desktop_create_main_window(pd.path());
    QVERIFY(form);
    IniTree t;
    QVERIFY(t.load(pd.path() + "vesprin.ini"));
    // CacheDir is read back from the file on disk, so creation alone already wrote it, as the
    // program folder followed by "Cache/".
    QCOMPARE(QString::fromStdString(t.get("VESPRIN", "CacheDir").value_or("")),
             QString::fromStdString(pd.path() + "Cache/"));
    QCOMPARE(form->cmbSrchHistory->count(), 2);
    QCOMPARE(form->cmbSrchHistory->itemText(1), QString::fromUtf8("中文"));
    QVERIFY(!form->btnSearch->isEnabled());
    QVERIFY(form->mWizard->isEnabled());
    QVERIFY(form->HTML1->toPlainText().contains(QString::fromUtf8("全文檢索")));

    // A third entry added in the combo becomes key 2 of [HISTORY] when the window closes,
    // converted back to Big5; closing also writes the [SIZE] section.
    form->cmbSrchHistory->addItem(QString::fromUtf8("第三"));
    form->close();
    QVERIFY(t.load(pd.path() + "vesprin.ini"));
    QVERIFY(t.get("HISTORY", "2") == std::string("\xB2\xC4\xA4\x54"));  // 第三 in Big5
    QVERIFY(t.get("SIZE", "Width").has_value());
  }

  // The search box offers its history as a list below it and never writes an earlier
  // search into what is typed: "zebra" stays "zebra" beside "zebrafrog".
  void historyIsOfferedAsAListNotWrittenIn() {
    // One database, so the first showing offers no wizard.
    ProgramDir pd("[VESPRIN]\nSearcher=/s\n[HISTORY]\n0=zebrafrog\n1=tea\n"
                  "[INDEX]\n1=1\n[DB-1]\nDescription=One\nWorkDir=/nowhere/\n");
    QVERIFY(desktop_load_resources(pd.path(), "en"));
    auto form = desktop_create_main_window(pd.path());
    QVERIFY(form);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QLineEdit* edit = form->cmbSrchHistory->lineEdit();
    edit->clear();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("zebra"));
    // Typing "zebra" must leave exactly "zebra" in the edit; filling in "zebrafrog" inline is the
    // behaviour being ruled out.
    QCOMPARE(edit->text(), QStringLiteral("zebra"));
    QCompleter* completer = form->cmbSrchHistory->completer();
    QCOMPARE(completer->completionPrefix(), QStringLiteral("zebra"));
    // Of the two history entries only "zebrafrog" starts with "zebra", so the completer holds one
    // match and shows it in its popup.
    QCOMPARE(completer->completionCount(), 1);
    QCOMPARE(completer->currentCompletion(), QStringLiteral("zebrafrog"));
    QTRY_VERIFY(completer->popup()->isVisible());
    form->close();
  }

  // The hit list's columns are as wide as what they hold (five-digit numbers, a mail's
  // date, long names) until the user sets a width, which a new page of rows keeps.
  void hitColumnsFitTheirRows() {
    ProgramDir pd("[VESPRIN]\nSearcher=/s\n[INDEX]\n1=1\n[DB-1]\nDescription=One\nWorkDir=/nowhere/\n");
    QVERIFY(desktop_load_resources(pd.path(), "en"));
    auto form = desktop_create_main_window(pd.path());
    QVERIFY(form);
    form->show();
    // Builds a page of one row whose caption and name vary while the other columns hold fixed
    // text, including a date in the stored form.
    auto rows = [](const std::string& number, const std::string& name) {
      HitRow r;
      r.caption = number;
      r.sub[kSubName] = name;
      r.sub[kSubTimes] = "12";
      r.sub[kSubTitle] = "A title of some length, as titles go";
      r.sub[kSubDate] = "2026/12/11 PM 03:45";
      return std::vector<HitRow>{r};
    };
    form->hits()->set_rows(rows("123456", "a/rather/long/path/to/some/document-with-a-long-name.txt"));
    QHeaderView* header = form->ListView1->header();
    const QFontMetrics metrics(form->ListView1->font());
    // A column fits when its section is strictly wider than its row's text measured in the list's
    // font.
    auto fits = [&](int column) {
      return header->sectionSize(column) > metrics.horizontalAdvance(form->hits()->text(0, column));
    };
    // The columns may be resized after the rows arrive, so the check is retried until it holds.
    QTRY_VERIFY(fits(0) && fits(1) && fits(2) && fits(3));
    // The last checked column may instead be stretched to fill the header.
    QVERIFY(fits(4) || header->stretchLastSection());

    // The user narrows the name column (the width set while the mouse is held on the
    // header); the next rows keep it, the others follow their rows.
    QWidget* grip = header->viewport();
    // One pixel inside the right edge of the name column, halfway down the header: the point where
    // a drag resizes that section.
    const QPoint at(header->sectionViewportPosition(1) + header->sectionSize(1) - 1, grip->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, grip->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Press and release are sent around resizeSection so the new width counts as set by the user
    // while the mouse is held, not as an automatic fit.
    QCoreApplication::sendEvent(grip, &press);
    header->resizeSection(1, 60);
    QMouseEvent release(QEvent::MouseButtonRelease, at, grip->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(grip, &release);
    // The next page has a longer number and a shorter name: the number column must grow to fit,
    // while the name column keeps the user's 60 pixels instead of shrinking to "b.txt".
    form->hits()->set_rows(rows("99999999", "b.txt"));
    QTRY_VERIFY(fits(0));
    QCOMPARE(header->sectionSize(1), 60);
    form->close();
  }

  void firstShowingRestoresLayoutAndPageSize() {
    // Width=5000 is wider than any screen and ResultCount=5 is a page size the window does not
    // keep; Catalog=0 is the setting under which the left panel starts hidden.
    ProgramDir pd("[VESPRIN]\nResultCount=5\n[SIZE]\nWidth=5000\nHeight=300\nLeft=3000\n"
                  "Catalog=0\n");
    QVERIFY(desktop_load_resources(pd.path(), "en"));
    auto form = desktop_create_main_window(pd.path());
    QVERIFY(form);
    bool splashClosed = false;
    // Called on the first showing; it must run by the time the window is exposed.
    form->set_on_first_show([&] { splashClosed = true; });
    // Only the tree's root: the wizard is offered; No leaves the window as it is.
    ScriptedMessageSink sink;
    // A tree holding only its root makes the first showing offer the wizard once, answered No.
    sink.expect(load_text(text::kAskStartWizard), load_text(text::kCaptionQuestion),
                kStyleQuestionYesNo, kAnswerNo);
    message_set_sink(&sink);
    bool wizard_shown = false;
    // Runs on the first turn of the event loop; no modal window may be open then, because No must
    // not start the wizard.
    QTimer::singleShot(0, [&] { wizard_shown = QApplication::activeModalWidget() != nullptr; });
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    message_set_sink(nullptr);
    QCOMPARE(QString::fromStdString(sink.failures()), QString());
    QCOMPARE(sink.pending(), size_t(0));
    QVERIFY(!wizard_shown);
    QVERIFY(splashClosed);
    // The search box has the focus, so typing searches from the start.
    QVERIFY(form->focusWidget() == form->cmbSrchHistory ||
            form->focusWidget() == form->cmbSrchHistory->lineEdit());
    const QSize screen = form->screen()->geometry().size();
    // The stored width is cut down to the screen's width, while the stored height of 300 is kept.
    QCOMPARE(form->geometry().width(), screen.width());
    QCOMPARE(form->geometry().height(), 300);
    // ResultCount=5 is not kept: both the pending and the current page size read 100.
    QCOMPARE(form->pending_page_size(), 100);
    QCOMPARE(form->page_size(), 100);
    // The Next button's caption is built from the page size: its text, then "100", then the unit
    // text; the Last button's tooltip wraps that button's own caption in two texts.
    QCOMPARE(form->spdbtnNext->text(), T(text::kPageNext) + "100" + T(text::kPageUnit));
    QCOMPARE(form->spdbtnLast->toolTip(), T(text::kPageHintBefore) + form->spdbtnLast->text() +
                                              T(text::kPageHintAfter));
    QVERIFY(form->panelLeft->isHidden());
    QVERIFY(form->btnShow->isVisible());
    form->btnShow->click();
    QVERIFY(!form->panelLeft->isHidden());
    QVERIFY(!form->btnShow->isVisible());
    form->close();
  }

  // Yes to the first offer opens the wizard; a tree with a database asks nothing.
  void firstShowingOffersTheWizard() {
    // A configuration without databases, so the first showing asks to start the wizard, answered
    // Yes this time.
    ProgramDir pd("[VESPRIN]\nA=1\n");
    QVERIFY(desktop_load_resources(pd.path(), "en"));
    auto form = desktop_create_main_window(pd.path());
    ScriptedMessageSink sink;
    sink.expect(load_text(text::kAskStartWizard), load_text(text::kCaptionQuestion),
                kStyleQuestionYesNo, kAnswerYes);
    message_set_sink(&sink);
    QString opened;
    // Looks again every 10 ms until a modal window is open, records its object name and closes it,
    // so show() returns once the wizard is shut.
    std::function<void()> close_wizard = [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w) return QTimer::singleShot(10, close_wizard);
      opened = w->objectName();
      w->close();
    };
    QTimer::singleShot(0, close_wizard);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    message_set_sink(nullptr);
    QCOMPARE(QString::fromStdString(sink.failures()), QString());
    QCOMPARE(sink.pending(), size_t(0));
    QCOMPARE(opened, QStringLiteral("TWizardForm"));
    form->close();

    // With one database configured the first showing asks nothing; the sink holds no expectations,
    // so any message would be reported as a failure.
    ProgramDir with("[VESPRIN]\nA=1\n[INDEX]\n1=1\n[DB-1]\nDescription=One\nWorkDir=/nowhere/\n");
    auto second = desktop_create_main_window(with.path());
    ScriptedMessageSink none;
    message_set_sink(&none);
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(second.get()));
    message_set_sink(nullptr);
    QCOMPARE(QString::fromStdString(none.failures()), QString());
    second->close();
  }

  // The near-concept box and menu item are enabled only when LexDB/cindex.db exists in the program
  // folder; the homophone box is enabled regardless.
  void nearConceptNeedsTheLexicon() {
    ProgramDir pd("[VESPRIN]\nA=1\n");
    QVERIFY(desktop_load_resources(pd.path(), "en"));
    auto without = desktop_create_main_window(pd.path());
    QVERIFY(!without->chkL->isEnabled());
    QVERIFY(!without->mLexical->isEnabled());
    QVERIFY(without->chkH->isEnabled());
    // The file's contents do not matter here; only its presence is checked, by a window created
    // after it is written.
    test::write_file(pd.dir.sub("LexDB") + "cindex.db", "x");
    auto with = desktop_create_main_window(pd.path());
    QVERIFY(with->chkL->isEnabled());
    QVERIFY(with->mLexical->isEnabled());
  }

  void optionBoxesFollowTheirMenuItems() {
    ProgramDir pd("[VESPRIN]\nA=1\n[INDEX]\n1=1\n[DB-1]\nDescription=One\nWorkDir=/nowhere/\n");
    QVERIFY(desktop_load_resources(pd.path(), "en"));
    auto form = desktop_create_main_window(pd.path());
    // Each option box and its menu item mirror each other in both directions: triggering the item
    // checks the box, clicking the box checks the item, and triggering the item again clears the
    // box.
    form->mHomo->trigger();
    QVERIFY(form->mHomo->isChecked());
    QVERIFY(form->chkH->isChecked());
    form->chkF->click();
    QVERIFY(form->mFault->isChecked());
    form->mFault->trigger();
    QVERIFY(!form->chkF->isChecked());
    // Clearing the history removes every entry from the search combo.
    form->mClearHistory->trigger();
    QCOMPARE(form->cmbSrchHistory->count(), 0);

    // With the fault-tolerant box hidden, the near-concept box stands right of homophone.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Hiding the fault-tolerant box must close the gap: the near-concept box sits to the right of
    // homophone, less than 30 pixels away.
    form->chkF->hide();
    QCoreApplication::processEvents();
    QVERIFY(form->chkL->geometry().left() > form->chkH->geometry().right());
    QVERIFY(form->chkL->geometry().left() - form->chkH->geometry().right() < 30);
    form->close();
  }

  void pagingQueuedMessagesAndBig5Refusal() {
    // ResultCount=20 sets the page size used for paging below.
    ProgramDir pd("[VESPRIN]\nResultCount=20\n[INDEX]\n1=1\n[DB-1]\nDescription=One\nWorkDir=/nowhere/\n");
    QVERIFY(desktop_load_resources(pd.path(), "en"));
    auto form = desktop_create_main_window(pd.path());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QSignalSpy pages(form.get(), &TMainForm::pageRequested);
    QVERIFY(!form->Panel3->isEnabled());  // no hits yet
    // Page 1 of 45 hits with pages of 20 rows.
    form->set_result_pages(1, 45);
    QVERIFY(!form->spdbtnLast->isEnabled());
    form->spdbtnNext->click();
    QCOMPARE(pages.count(), 1);
    // Next asks for the row after the first page: 1 + 20 = 21.
    QCOMPARE(pages.at(0).at(0).toInt(), 21);

    // The options' page size arrives as a queued call, not at once.
    form->post_options_applied(5);
    // Two posts are queued; before events run the page size is still the configured 20, and after
    // they run the later value, 30, is the one kept.
    form->post_options_applied(30);
    QCOMPARE(form->pending_page_size(), 20);
    QCoreApplication::processEvents();
    QCOMPARE(form->pending_page_size(), 30);

    // A typed character without a Big5 form is refused with message 13001.
    ScriptedMessageSink sink;
    sink.expect(load_text(text::kMsgNotBig5), load_text(text::kCaptionError), kStyleStop, kAnswerOk);
    message_set_sink(&sink);
    std::string big5 = "kept";
    // The emoji has no Big5 form, so the conversion fails, shows message 13001 and leaves the
    // output string untouched.
    QVERIFY(!qstring_to_big5_or_warn(QString::fromUtf8("a\xF0\x9F\x98\x80"), big5));
    QCOMPARE(big5, std::string("kept"));
    QVERIFY(qstring_to_big5_or_warn(QString::fromUtf8("中文"), big5));
    // 中文 converts to the same four Big5 bytes used in the history configuration above.
    QCOMPARE(big5, std::string("\xA4\xA4\xA4\xE5"));
    QCOMPARE(QString::fromStdString(sink.failures()), QString());
    form->close();
  }

  void helpAndMakerPagesGoToTheShellOpener() {
    ProgramDir pd("[VESPRIN]\nA=1\n");
    const std::string log = pd.path() + "opened";
    const std::string opener = pd.path() + "opener";
    test::write_file(opener, "#!/bin/sh\necho \"$1\" >> " + log + "\n");
    QFile::setPermissions(QString::fromStdString(opener), QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    QVERIFY(desktop_load_resources(pd.path(), "en"));
    auto form = desktop_create_main_window(pd.path());
    ShellOpener shell(opener, 5000);
    form->set_shell_opener(&shell);
    form->btnHelp->click();
    // Each open runs as a separate process; waiting until none is running before the next action
    // keeps the log lines in click order.
    QTRY_COMPARE_WITH_TIMEOUT(form->shells_running(), 0, 10000);
    form->mHome->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(form->shells_running(), 0, 10000);
    // Help opens help/index.html under the program folder, and the home item opens maker::kHome.
    QCOMPARE(QString::fromStdString(test::read_file(log)),
             QString::fromStdString(pd.path() + "help/index.html\n" + maker::kHome + "\n"));
  }

  // btnIndex and mIndex open the index window modally; a database added meanwhile is in
  // the tree afterwards.
  void indexWindowFromButtonAndMenu() {
    // An empty [INDEX] section: no databases at the start.
    ProgramDir pd("[VESPRIN]\nA=1\n[INDEX]\n");
    QVERIFY(desktop_load_resources(pd.path(), "en"));
    auto form = desktop_create_main_window(pd.path());
    QVERIFY(form->btnIndex->isEnabled());
    QVERIFY(form->mIndex->isEnabled());
    int opened = 0;
    // Arms a check for the next turn of the event loop, which runs inside the index window's modal
    // loop: it rewrites the configuration with database 5 and closes the window.
    auto close_when_open = [&] {
      QTimer::singleShot(0, [&] {
        auto* env = qobject_cast<TEnvFullTextForm*>(QApplication::activeModalWidget());
        QVERIFY(env);
        ++opened;
        test::write_file(pd.path() + "vesprin.ini",
                         "[VESPRIN]\nA=1\n[INDEX]\n5=1\n[DB-5]\nDescription=Late\nWorkDir=" + pd.path() +
                             "db/\nHtmlDir=" + pd.path() + "\n");
        env->close();
      });
    };
    // One check is armed before each click, because each click blocks until its modal window is
    // closed.
    close_when_open();
    form->btnIndex->click();
    close_when_open();
    form->mIndex->trigger();
    QCOMPARE(opened, 2);
    // Database 5 was written while the window was open, so it appears in the tree only if the tree
    // is reloaded after the index window closes.
    QVERIFY(form->tvDB->model().find_database(5));
  }

  void treePropertiesRenameTheNode() {
    ProgramDir pd("");
    test::write_file(pd.path() + "vesprin.ini",
                     "[VESPRIN]\nA=1\n[INDEX]\n5=1\n[DB-5]\nDescription=Late\nWorkDir=" + pd.path() +
                         "db/\nHtmlDir=" + pd.path() + "\nLocalFileType=txt\n");
    QVERIFY(desktop_load_resources(pd.path(), "en"));
    auto form = desktop_create_main_window(pd.path());
    TreeNode* node = form->tvDB->model().find_database(5);
    QVERIFY(node);
    // Selecting a database node enables the Properties item.
    form->tvDB->setCurrentItem(form->tvDB->item_of(node));
    QVERIFY(form->pProperty->isEnabled());
    ScriptedMessageSink sink;
    message_set_sink(&sink);
    // Confirming the rename must produce one information message saying the database changed.
    sink.expect(load_text(text::kMsgDatabaseChanged), load_text(text::kCaptionInformation),
                kStyleInformation, kAnswerOk);
    QTimer::singleShot(0, [&] {
      auto* edit = qobject_cast<TRebuildForm*>(QApplication::activeModalWidget());
      QVERIFY(edit);
      QCOMPARE(edit->DatabaseId, 5);
      // Renames database 5 in the rebuild dialog and confirms with OK.
      edit->editDBName->setText(QStringLiteral("Renamed"));
      edit->btnOk->click();
      // If OK left the dialog open, reject ends its modal loop so pProperty->trigger() can return.
      if (edit->isVisible()) edit->reject();
    });
    form->pProperty->trigger();
    message_set_sink(nullptr);
    QVERIFY2(sink.failures().empty(), sink.failures().c_str());
    // After the dialog the node is looked up again by its database number, then its text must
    // carry the new name.
    node = form->tvDB->model().find_database(5);
    QVERIFY(node);
    QCOMPARE(QString::fromStdString(node->text), QStringLiteral("Renamed"));
  }
};

// QTEST_MAIN creates the application and runs the slots; the .moc include supplies the meta-object
// code that a Q_OBJECT class defined in a .cpp file needs.
QTEST_MAIN(MainFormTest)
#include "main_form_qtest.moc"
