// The desktop in the user's language: under zh_TW Qt's own standard buttons speak
// Chinese (Qt's translations, package qt6-translations-l10n) and a box closed without a
// button gives the answer that does nothing; stored dates show in the locale's one short
// form (zh_TW: no "PM"; English (US): month/day/year), anything else as it is; the
// pictures with words have Chinese forms.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "desktop/app.h"
#include "desktop/date_qt.h"
#include "desktop/message_box.h"
#include "desktop/messages.h"
#include "testsupport/test_files.h"

using namespace qm;

class LanguageTest : public QObject {
  Q_OBJECT

  // Shows a Yes/No box through the program's sink; what its buttons said, and the answer
  // when the button with the given role is pressed (none: the box is closed).
  int ask(QStringList& buttons, QMessageBox::ButtonRole press) {
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      QAbstractButton* chosen = nullptr;
      for (QAbstractButton* b : box->buttons()) {
        buttons << b->text();
        if (box->buttonRole(b) == press) chosen = b;
      }
      if (chosen)
        chosen->click();
      else
        box->reject();
    });
    QtMessageSink sink;
    return sink.show("Start the wizard?", "Question", kStyleQuestionYesNo);
  }

 private slots:
  void cleanup() { QVERIFY(desktop_use_language("en")); }

  void standardButtonsSpeakTheLanguage() {
    QVERIFY(desktop_use_language("zh_TW"));
    QStringList buttons;
    QCOMPARE(ask(buttons, QMessageBox::YesRole), kAnswerYes);
    QCOMPARE(buttons.size(), 2);
    for (const QString& b : buttons) {
      QVERIFY2(!b.contains(QLatin1String("Yes")) && !b.contains(QLatin1String("No")), qPrintable(b));
      QVERIFY2(b.contains(QStringLiteral("是")) || b.contains(QStringLiteral("否")), qPrintable(b));
    }
    buttons.clear();
    QCOMPARE(ask(buttons, QMessageBox::NoRole), kAnswerNo);
    // Closed without a button (the program told to end): No, never OK.
    buttons.clear();
    QCOMPARE(ask(buttons, QMessageBox::InvalidRole), kAnswerNo);

    QVERIFY(desktop_use_language("en"));
    buttons.clear();
    QCOMPARE(ask(buttons, QMessageBox::NoRole), kAnswerNo);
    QCOMPARE(buttons.join(QLatin1Char(',')).remove(QLatin1Char('&')), QStringLiteral("Yes,No"));
  }

  void datesInTheLocalesOneForm() {
    const struct {
      const char* language;
      const char* stored;
      const char* shown;  // "" : only that it holds no AM/PM and the Chinese half of the day
      const char* starts;
      const char* half;
    } cases[] = {
        {"en", "2026/12/11 PM 03:45", "12/11/2026 3:45 PM", "", ""},
        {"en", "2026/01/02 AM 12:05", "1/2/2026 12:05 AM", "", ""},
        {"en", "2026/01/02 PM 12:00", "1/2/2026 12:00 PM", "", ""},
        {"en", "2001/02/03", "2/3/2001", "", ""},
        {"zh_TW", "2001/02/03", "2001/2/3", "", ""},
        {"zh_TW", "2026/12/11 PM 03:45", "", "2026/12/11 ", "下午"},
        {"zh_TW", "2026/01/02 AM 12:05", "", "2026/1/2 ", "上午"},
        // Not a stored date: as it is.
        {"en", "?\?\?\?/?\?/?\?", "?\?\?\?/?\?/?\?", "", ""},
        {"en", "", "", "", ""},
        {"en", "2026/13/01", "2026/13/01", "", ""},
        {"en", "2026/12/11 XM 03:45", "2026/12/11 XM 03:45", "", ""},
        {"en", "2026/12/11 PM 13:45", "2026/12/11 PM 13:45", "", ""},
    };
    for (const auto& c : cases) {
      QVERIFY(desktop_use_language(c.language));
      const QString shown = shown_date(c.stored);
      if (*c.starts == 0) {
        QCOMPARE(shown, QString::fromUtf8(c.shown));
        continue;
      }
      QVERIFY2(shown.startsWith(QString::fromUtf8(c.starts)), qPrintable(shown));
      QVERIFY2(shown.contains(QString::fromUtf8(c.half)), qPrintable(shown));
      QVERIFY2(!shown.contains(QLatin1String("AM")) && !shown.contains(QLatin1String("PM")), qPrintable(shown));
      QVERIFY2(shown.contains(QLatin1String(c.stored + 15)), qPrintable(shown));  // the minutes
    }
  }

  // The pictures that carry words are other pictures under zh_TW than under English.
  void picturesWithWordsHaveChineseForms() {
    const std::string dist = std::string(QM_DIST_DIR) + "/";
    for (const char* name : {"IDB_WIZARD", "IDB_INDEXMSG", "IDB_WAITMSG"}) {
      QVERIFY(desktop_load_resources(dist, "en"));
      const QImage english = desktop_picture(name).toImage();
      QVERIFY(desktop_load_resources(dist, "zh_TW"));
      const QImage chinese = desktop_picture(name).toImage();
      QVERIFY2(!english.isNull() && !chinese.isNull(), name);
      QCOMPARE(chinese.size(), english.size());
      QVERIFY2(chinese.convertToFormat(QImage::Format_RGB32) != english.convertToFormat(QImage::Format_RGB32), name);
    }
    QVERIFY(desktop_load_resources(dist, "en"));
  }
};

QTEST_MAIN(LanguageTest)
#include "language_qtest.moc"
