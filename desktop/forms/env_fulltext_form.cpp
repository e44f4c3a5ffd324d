// The index management window; see env_fulltext_form.h.
#include "desktop/forms/env_fulltext_form.h"

#include "desktop/forms/rebuild_form.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desktop/big5_qt.h"
#include "desktop/column_fit.h"
#include "desktop/date_qt.h"
#include "desktop/app.h"
#include "desktop/indexing/builder_report.h"
#include "desktop/indexing/command_line.h"
#include "desktop/indexing/property_file.h"
#include "desktop/messages.h"
#include "desktop/path_qt.h"
#include "desktop/text_ids.h"
#include "desktop/texts.h"

namespace qm {

namespace {

// Id 0 gives an empty string without a lookup; row_status and set_status use 0 as the empty
// status, so such a cell comes out blank.
QString T(int id) { return id == 0 ? QString() : QString::fromStdString(load_text(id)); }

// The database id that FillDatabaseList stores under Qt::UserRole in column 0; rows are matched by
// it, never by their position.
int row_id(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toInt(); }

// The text broken into lines at blanks so that each fits width pixels; a word wider than
// that (a long path) is cut after its last "/" that fits, or where it must. A build's
// reason is so shown whole in its row.
QString fitted_lines(const QString& text, const QFontMetrics& metrics, int width) {
  // lines collects the finished lines while line grows word by word as long as it still fits.
  QStringList lines;
  QString line;
  for (QString word : text.split(QLatin1Char(' '))) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (metrics.horizontalAdvance(longer) <= width) {
      line = longer;
      continue;
    }
    if (!line.isEmpty()) lines << line;
    // Cuts a word too wide for any line. fit grows to the longest prefix that fits, and is at
    // least one character, so each pass shortens the word; a one-character word is left whole.
    // With every character w wide, width 5w and "ab/cdefg": fit is 5 ("ab/cd"), the last "/" at or
    // before index 4 is at 2, so "ab/" becomes a line and "cdefg" carries on.
    while (metrics.horizontalAdvance(word) > width && word.size() > 1) {
      qsizetype fit = 1;
      while (fit < word.size() && metrics.horizontalAdvance(word.left(fit + 1)) <= width) ++fit;
      const qsizetype slash = word.lastIndexOf(QLatin1Char('/'), fit - 1);
      // A "/" at index 0 is not used as a cut point; the cut then falls at fit.
      const qsizetype cut = slash > 0 ? slash + 1 : fit;
      lines << word.left(cut);
      word = word.mid(cut);
    }
    // The rest of a cut word, or a word that did not fit after the previous ones, starts the next
    // line.
    line = word;
  }
  // The last line is always added, so an empty text gives one empty line.
  lines << line;
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

// catalog_ is built from program_dir_, which works because program_dir_ is declared before
// catalog_ and so is moved in first.
TEnvFullTextForm::TEnvFullTextForm(std::string program_dir, QWidget* parent)
    : QDialog(parent), program_dir_(std::move(program_dir)), catalog_(program_dir_) {
  setObjectName("TEnvFullTextForm");
  window_ = std::make_unique<QtWindowThread>();
  // The schedule is handed *window_, so window_ has to be made first.
  schedule_ = std::make_unique<IndexSchedule>(*window_);

  listviewDB = new QTreeWidget(this);
  listviewDB->setObjectName("listviewDB");
  listviewDB->setColumnCount(3);
  listviewDB->setRootIsDecorated(false);
  listviewDB->setSelectionMode(QAbstractItemView::SingleSelection);
  new ColumnFit(listviewDB);  // widths follow the texts until the user sets one
  auto button = [this](const char* name) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    // Focusing a button does not make it the one that Enter presses.
    b->setAutoDefault(false);
    return b;
  };
  btnReBuild = button("btnReBuild");
  btnTerminate = button("btnTerminate");
  btnAddDB = button("btnAddDB");
  btnRemoveDB = button("btnRemoveDB");
  btnPropertyDB = button("btnPropertyDB");
  btnClose = button("btnClose");
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  for (int i = 0; i < 3; ++i) {
    panels[i] = new QLabel(StatusBar1);
    // Only the third panel gets a stretch, so it takes the width that the first two leave.
    StatusBar1->addWidget(panels[i], i == 2 ? 1 : 0);
  }

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {btnReBuild, btnTerminate, btnAddDB, btnRemoveDB, btnPropertyDB}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  auto* body = new QHBoxLayout;
  body->addWidget(listviewDB, 1);
  body->addLayout(buttons);
  auto* all = new QVBoxLayout(this);
  all->addLayout(body, 1);
  all->addWidget(StatusBar1);
  resize(560, 360);

  // FormCreate: Rebuild off, Terminate hidden.
  btnReBuild->setEnabled(false);
  btnTerminate->setVisible(false);

  // filling_ is set around every change the form makes to rows itself; without it, refills and
  // status updates would emit itemChanged and rerun listviewDBClick.
  connect(listviewDB, &QTreeWidget::itemChanged, this, [this] {
    if (!filling_) listviewDBClick();
  });
  connect(btnReBuild, &QPushButton::clicked, this, [this] { btnReBuildClick(); });
  connect(btnTerminate, &QPushButton::clicked, this, [this] { btnTerminateClick(); });
  connect(btnRemoveDB, &QPushButton::clicked, this, [this] { btnRemoveDBClick(); });
  connect(btnAddDB, &QPushButton::clicked, this, [this] { btnAddDBClick(); });
  connect(btnPropertyDB, &QPushButton::clicked, this, [this] { btnPropertyDBClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

TEnvFullTextForm::~TEnvFullTextForm() {
  // A run still going is stopped and waited for before the form goes.
  schedule_.reset();
}

void TEnvFullTextForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Captions and the list are set on the first show only; later shows keep the rows and their
  // statuses.
  if (shown_once_) return;
  shown_once_ = true;
  // FormActivate: captions and the list.
  setWindowTitle(T(text::kEnvCaption));
  btnAddDB->setText(T(text::kButtonAdd));
  btnRemoveDB->setText(T(text::kButtonRemove));
  btnPropertyDB->setText(T(text::kPopProperty));
  btnReBuild->setText(T(text::kEnvRebuild));
  btnTerminate->setText(T(text::kButtonTerminate));
  btnClose->setText(T(text::kEnvClose));
  listviewDB->setHeaderLabels({T(text::kEnvColumnName), T(text::kEnvColumnTime), T(text::kEnvColumnStatus)});
  FillDatabaseList();
}

void TEnvFullTextForm::FillDatabaseList() {
  // The checked ids are taken before clear() so that DatabaseRows can mark them checked again.
  std::vector<int> checked;
  for (int r = 0; r < listviewDB->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = listviewDB->topLevelItem(r);
    if (item->checkState(0) == Qt::Checked) checked.push_back(row_id(item));
  }
  filling_ = true;
  listviewDB->clear();
  // status_ is rebuilt along with the rows, so ids of removed databases drop out of it.
  status_.clear();
  for (const DatabaseRow& row : catalog_.DatabaseRows(checked)) {
    auto* item = new QTreeWidgetItem(listviewDB);
    item->setData(0, Qt::UserRole, row.id);
    item->setText(0, big5_to_qstring(row.text));
    item->setText(1, shown_date(row.time_text));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
    status_[row.id] = row.status_text;
    item->setText(2, T(row.status_text));
    // A failed last build keeps its reason, also after a restart: shown once the window
    // has its size, so the lines fit the column.
    if (!row.report.empty())
      QTimer::singleShot(0, this, [this, id = row.id, status = row.status_text, report = row.report] {
        // The row is looked up again by id when the timer fires, since a refill in between may
        // have replaced or removed the item.
        if (QTreeWidgetItem* row_item = row_of(id)) show_report(row_item, status, report);
      });
  }
  filling_ = false;
  // checked holds the checks from before the refill, so Rebuild stays off after the first fill of
  // an empty list and while a run is busy.
  btnReBuild->setEnabled(!busy_ && !checked.empty());
}

// A linear scan; if ids repeat, the first matching row wins.
QTreeWidgetItem* TEnvFullTextForm::row_of(int id) const {
  for (int r = 0; r < listviewDB->topLevelItemCount(); ++r)
    if (row_id(listviewDB->topLevelItem(r)) == id) return listviewDB->topLevelItem(r);
  return nullptr;
}

int TEnvFullTextForm::row_status(int id) const {
  auto it = status_.find(id);
  return it == status_.end() ? 0 : it->second;
}

void TEnvFullTextForm::set_status(int id, int text_id) {
  status_[id] = text_id;
  if (QTreeWidgetItem* item = row_of(id)) {
    filling_ = true;
    item->setText(2, T(text_id));
    filling_ = false;
  }
}

void TEnvFullTextForm::listviewDBClick() {
  // While a run is busy, changing a check does nothing here.
  if (busy_) return;
  bool any = false;
  catalog_.OpenConfig();
  for (int r = 0; r < listviewDB->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = listviewDB->topLevelItem(r);
    const int id = row_id(item);
    // A checked row's status is blanked; an unchecked row with no status gets Indexed or Not
    // indexed from its fulltext size, and a row that already shows a status, such as a build
    // result, keeps it.
    if (item->checkState(0) == Qt::Checked) {
      any = true;
      set_status(id, 0);
    } else if (row_status(id) == 0) {
      const int i = catalog_.DatabaseIndexOf(id);
      set_status(id, i >= 0 && catalog_.FulltextSize(i) > 0 ? kTextIndexed : kTextNotIndexed);
    }
  }
  catalog_.CloseConfig();
  btnReBuild->setEnabled(any);
}

void TEnvFullTextForm::btnReBuildClick() {
  if (busy_) return;
  // The window id goes on each builder's command line.
  const uint64_t window_id = static_cast<uint64_t>(winId());
  // The hooks are set before any job is added or the schedule started.
  schedule_->OnQueueStarted = [this] { OnQueueStarted(); };
  schedule_->OnQueueFinished = [this](bool stopped) { OnQueueFinished(stopped); };
  schedule_->status_bar = [this](const ProgressView& view) { ShowProgress(view); };
  // The property build captures a copy of the folder and not this.
  const std::string program_dir = program_dir_;
  schedule_->job_work = [program_dir](int id) { BuildDatabaseProperties(program_dir, id); };

  std::vector<int> ids;
  for (int r = 0; r < listviewDB->topLevelItemCount(); ++r)
    if (listviewDB->topLevelItem(r)->checkState(0) == Qt::Checked) ids.push_back(row_id(listviewDB->topLevelItem(r)));
  // Reset is given the number of jobs before they are added.
  schedule_->Reset(int(ids.size()));
  catalog_.OpenConfig();
  for (int id : ids) {
    // The builder kind comes from whether the database has attachments and whether it is a mail
    // database.
    const IndexerKind kind = indexer_rebuild_kind(catalog_.HasAttachments(id), catalog_.IsMailDatabase(id));
    set_status(id, text::kBuildQueued);
    schedule_->AddJob(indexer_command_line(program_dir_, kind, window_id, id), id,
                      [this](int db, int code) { OnJobEvent(db, code); });
  }
  catalog_.CloseConfig();
  schedule_->Start();
}

void TEnvFullTextForm::btnTerminateClick() {
  // Only asks the schedule to stop; the buttons come back when OnQueueFinished runs.
  schedule_->Stop();
  stop_requested_ = true;
}

void TEnvFullTextForm::OnJobEvent(int id, int code) {
  // Each known job event becomes a status text id; any other code returns with the row untouched.
  int status = 0;
  switch (code) {
    case kJobStarting: status = text::kBuildBuilding; break;
    case kJobFailed: status = text::kBuildFailed; break;
    case kJobStopped: status = text::kBuildStopped; break;
    case kJobCompleted: {
      catalog_.OpenConfig();
      const int i = catalog_.DatabaseIndexOf(id);
      // A completed job counts as built only when its database is found and its fulltext is not
      // empty; a missing database (index -1) or an empty fulltext gives Not built.
      status = i >= 0 && catalog_.FulltextSize(i) > 0 ? text::kBuildBuilt : text::kBuildNotBuilt;
      catalog_.CloseConfig();
      break;
    }
    default: return;
  }
  set_status(id, status);
  // UpdateDatabaseRow: the last index time again, the row unchecked.
  if (QTreeWidgetItem* item = row_of(id)) {
    filling_ = true;
    // After the job, the builder's own words: why it failed, or how many documents it
    // indexed and skipped.
    const std::string report = code == kJobCompleted || code == kJobFailed ? schedule_->JobReport(id) : "";
    if (!report.empty()) show_report(item, status, report);
    // When UpdatedDatabaseRow gives no row, the time cell keeps its old text.
    if (auto row = catalog_.UpdatedDatabaseRow(id, code)) item->setText(1, shown_date(row->time_text));
    // Unchecking inside filling_ keeps listviewDBClick from blanking the status just set.
    item->setCheckState(0, Qt::Unchecked);
    filling_ = false;
  }
}

void TEnvFullTextForm::show_report(QTreeWidgetItem* item, int status, const std::string& report) {
  const QString shown = T(status) + QStringLiteral(": ") + utf8_to_qstring(builder_report_shown(report, desktop_language()));
  // Whole, over as many lines as the column's width needs; never wider than the room the
  // list leaves the column (a window just opened has not sized its columns yet).
  const int room = listviewDB->viewport()->width() - listviewDB->header()->sectionPosition(2);
  // Example: a column 300 wide with 250 pixels of room gives min 250, less 12, so 238; a list not
  // laid out yet gives little or negative room, and the floor of 160 takes over.
  const int width = std::max(160, std::min(listviewDB->header()->sectionSize(2), room) - 12);
  item->setText(2, fitted_lines(shown, listviewDB->fontMetrics(), width));
  // The tooltip keeps the text unbroken.
  item->setToolTip(2, shown);
}

void TEnvFullTextForm::OnQueueStarted() {
  // Rebuild is swapped for Terminate, and the buttons that change the list are locked while the
  // run lasts.
  btnReBuild->setVisible(false);
  btnTerminate->setVisible(true);
  busy_ = true;
  for (QPushButton* b : {btnAddDB, btnRemoveDB, btnPropertyDB}) b->setEnabled(false);
}

void TEnvFullTextForm::OnQueueFinished(bool) {
  btnReBuild->setVisible(true);
  // Rebuild comes back disabled; checking a row enables it again through listviewDBClick.
  btnReBuild->setEnabled(false);
  btnTerminate->setVisible(false);
  busy_ = false;
  stop_requested_ = false;
  for (QPushButton* b : {btnAddDB, btnRemoveDB, btnPropertyDB}) b->setEnabled(true);
}

void TEnvFullTextForm::btnAddDBClick() {
  if (busy_) return;
  TRebuildForm form(program_dir_, this);
  // -1 opens the form to add a database; Properties passes the row's id and list position instead.
  form.DatabaseId = -1;
  if (form.exec() == QDialog::Accepted) FillDatabaseList();
}

void TEnvFullTextForm::btnPropertyDBClick() {
  if (busy_) return;
  QTreeWidgetItem* item = listviewDB->currentItem();
  if (!item) return;
  TRebuildForm form(program_dir_, this);
  form.DatabaseId = row_id(item);
  form.DatabaseIndex = listviewDB->indexOfTopLevelItem(item);
  if (form.exec() == QDialog::Accepted) FillDatabaseList();
}

// All three panels are set as file-system paths first; panel 2 is then replaced whenever
// builder_panel_shown returns a text.
void TEnvFullTextForm::ShowProgress(const ProgressView& view) {
  // A document line names the file as the file system holds it.
  for (int i = 0; i < 3; ++i) panels[i]->setText(path_to_qstring(view.panels[i]));
  // The builder's status in the desktop's language.
  if (auto status = builder_panel_shown(view.panels[2], view.saved_status, desktop_language()))
    panels[2]->setText(utf8_to_qstring(*status));
}

void TEnvFullTextForm::btnRemoveDBClick() {
  if (busy_) return;
  QTreeWidgetItem* item = listviewDB->currentItem();
  if (!item) return;
  // The row's database id, never its position: the list and the table may differ.
  const int id = row_id(item);
  // The question names the row as the list shows it, in brackets after the text.
  const std::string text = load_text(text::kAskRemoveDatabase) + " -- [" + item->text(0).toStdString() + "]";
  if (ShowMessageText(text, text::kCaptionQuestion, kStyleQuestionOkCancel) != kAnswerOk) return;
  // The id is checked again after the question; nothing is deleted or refilled when the catalogue
  // no longer has it.
  if (!catalog_.HasDatabase(id)) return;
  catalog_.DeleteDatabase(id);
  ShowMessageById(text::kMsgDatabaseRemoved, text::kCaptionInformation, kStyleInformation);
  FillDatabaseList();
}

bool TEnvFullTextForm::may_close() {
  if (!busy_) return true;
  // The program told to end (a stop signal) stops the build without asking.
  if (!desktop_stopping() &&
      ShowMessageById(text::kAskStopBuild, text::kCaptionQuestion, kStyleQuestionOkCancel) != kAnswerOk)
    return false;
  // Stop is requested and then waited for, so the dialog closes only once the run has ended.
  btnTerminateClick();
  schedule_->WaitFinished();
  return true;
}

// Esc and the window's own close both go through may_close, so neither ends the dialog while the
// user chooses to keep a build running.
void TEnvFullTextForm::reject() {
  if (may_close()) QDialog::reject();
}

void TEnvFullTextForm::closeEvent(QCloseEvent* event) {
  if (!may_close()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace qm
