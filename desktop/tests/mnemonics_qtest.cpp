// Every window's Alt keys lead to one place each: within a menu, and among the controls of
// a window that are shown together (the menu bar's titles with the main window's own
// controls; a dialog's controls outside its pages with those of each page), no letter
// marks two entries. Checked in both languages over the main window, its menus and
// pop-up menus, and the dialogs.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QtTest>
#include <functional>
#include <map>
#include <memory>

#include "desktop/app.h"
#include "desktop/forms/bookmark_form.h"
#include "desktop/forms/env_fulltext_form.h"
#include "desktop/forms/layout_form.h"
#include "desktop/forms/local_adv_txt_form.h"
#include "desktop/forms/mail_form.h"
#include "desktop/forms/options_form.h"
#include "desktop/forms/property_forms.h"
#include "desktop/forms/rebuild_form.h"
#include "desktop/forms/search_adv_form.h"
#include "desktop/forms/wizard_form.h"
#include "desktop/main_form.h"
#include "sink_fixture.h"
#include "testsupport/test_files.h"

using namespace qm;

namespace {

// The letter a text marks for Alt ("P&roperties" R, "內容(&R)" R, "&&" none); 0 for none.
QChar mnemonic(const QString& text) {
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return text[i + 1].toUpper();
  }
  return QChar();
}

// Letters used more than once among the texts, as "R: Rename | Properties".
QStringList twice(const std::vector<QString>& texts) {
  std::map<QChar, QStringList> by_letter;
  for (const QString& t : texts)
    if (QChar c = mnemonic(t); !c.isNull()) by_letter[c] << t;
  QStringList out;
  for (const auto& [c, list] : by_letter)
    if (list.size() > 1) out << QString(c) + QStringLiteral(": ") + list.join(QStringLiteral(" | "));
  return out;
}

void check_menu(QMenu* menu, QStringList& found) {
  std::vector<QString> texts;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    texts.push_back(a->text());
    if (a->menu()) check_menu(a->menu(), found);
  }
  for (const QString& d : twice(texts)) found << menu->objectName() + QStringLiteral(" ") + d;
}

// The pages (of tab and stacked widgets) a widget lies in, outermost first.
std::vector<const QWidget*> pages_of(const QWidget* w, const QWidget* window) {
  std::vector<const QWidget*> pages;
  for (const QWidget* p = w; p && p != window; p = p->parentWidget()) {
    const QWidget* up = p->parentWidget();
    if (up && (qobject_cast<const QStackedWidget*>(up))) pages.insert(pages.begin(), p);
  }
  return pages;
}

bool shown_together(const std::vector<const QWidget*>& a, const std::vector<const QWidget*>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A window's controls that may be shown together, extra: texts that share their Alt keys.
void check_window(QWidget* window, const QString& name, QStringList& found, std::vector<QString> extra = {}) {
  struct Control {
    QString text;
    std::vector<const QWidget*> pages;
  };
  std::vector<Control> controls;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    else if (auto* l = qobject_cast<QLabel*>(w)) text = l->buddy() ? l->text() : QString();
    else if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
    if (text.isEmpty() || mnemonic(text).isNull()) continue;
    controls.push_back({text, pages_of(w, window)});
  }
  if (auto* tabs = window->findChild<QTabWidget*>())
    for (int i = 0; i < tabs->count(); ++i) extra.push_back(tabs->tabText(i));
  // Each control against every other that can be seen with it.
  for (size_t i = 0; i < controls.size(); ++i) {
    std::vector<QString> group = extra;
    for (size_t j = 0; j < controls.size(); ++j)
      if (shown_together(controls[i].pages, controls[j].pages)) group.push_back(controls[j].text);
    for (const QString& d : twice(group)) {
      const QString line = name + QStringLiteral(" ") + d;
      if (!found.contains(line)) found << line;
    }
  }
}

}  // namespace

class MnemonicsTest : public QObject {
  Q_OBJECT

 private slots:

  void noAltKeyMarksTwoEntries() {
    test::TempDir dir("qm-mnemonics-");
    const std::string dist = std::string(QM_DIST_DIR) + "/";
    test::write_file(dir / "quillmere.rcc", test::read_file(dist + "quillmere.rcc"));
    test::write_file(dir / "vesprin.htm", test::read_file(dist + "vesprin.htm"));
    const std::string docs = dir.sub("docs");
    test::write_file(dir / "vesprin.ini", "[VESPRIN]\nSearcher=/s\n[INDEX]\n1=1\n[DB-1]\nDescription=Docs\nHtmlDir=" +
                                              docs + "\nWorkDir=" + dir.sub("DB/db-1") + "\n");
    ScriptedMessageSink sink;
    message_set_sink(&sink);
    QStringList found;
    for (const char* language : {"en", "zh_TW"}) {
      QVERIFY(desktop_load_resources(dir.path(), language));
      const QString lang = QString::fromLatin1(language) + QStringLiteral(": ");
      auto form = desktop_create_main_window(dir.path());
      QVERIFY(form);
      std::vector<QString> titles;
      for (QAction* a : form->menuBar()->actions()) {
        titles.push_back(a->text());
        if (a->menu()) check_menu(a->menu(), found);
      }
      for (QMenu* popup : {form->PopupMenuSearch, form->PopupMenuPreview, form->PopupMenuTree})
        check_menu(popup, found);
      check_window(form.get(), lang + QStringLiteral("main window"), found, titles);

      const std::string p = dir.path();
      std::vector<std::pair<QString, std::function<std::unique_ptr<QWidget>()>>> dialogs = {
          {"index window", [&] { return std::make_unique<TEnvFullTextForm>(p); }},
          {"wizard", [&] { return std::make_unique<TWizardForm>(p); }},
          {"add form", [&] { return std::make_unique<TRebuildForm>(p); }},
          {"options", [&] { return std::make_unique<TOptionsForm>(p); }},
          {"advanced search", [&] { return std::make_unique<TSearchAdvForm>(); }},
          {"bookmarks", [&] { return std::make_unique<TBookmarkForm>(p); }},
          {"layout", [&] { return std::make_unique<TLayoutForm>(); }},
          {"text search", [&] { return std::make_unique<TLocalAdvTxtF>(); }},
          {"document properties", [&] { return std::make_unique<TDocPtyForm>(); }},
      };
      for (auto& [name, make] : dialogs) {
        std::unique_ptr<QWidget> d = make();
        d->show();
        QCoreApplication::processEvents();
        check_window(d.get(), lang + name, found);
        d->hide();
      }
      form.reset();
    }
    message_set_sink(nullptr);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
  }
};

QTEST_MAIN(MnemonicsTest)
#include "mnemonics_qtest.moc"
