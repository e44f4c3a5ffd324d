// The mail-store dialog (see mail_form.h).
#include "desktop/forms/mail_form.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/files.h"
#include "desktop/big5_qt.h"
#include "desktop/catalogue/catalogue_paths.h"
#include "desktop/date_qt.h"
#include "desktop/catalogue/entries.h"
#include "desktop/forms/browse_folder.h"
#include "desktop/forms/form_ui.h"
#include "desktop/mailfind/mail_store.h"
#include "desktop/mailfind/thread_stand.h"
#include "desktop/messages.h"
#include "desktop/path_qt.h"
#include "desktop/text_ids.h"
#include "desktop/texts.h"

namespace qm {

namespace {
// A UTF-8 text of the table as the walker's 8-bit text.
std::string big5_text(int id) {
  std::string out;
  qstring_to_big5(ui_text(id), out);
  return out;
}
}  // namespace

// Both the combo and its line edit get this form as event filter, because key presses go to
// whichever of them has focus; eventFilter turns Enter into a search.
TMailForm::TMailForm(std::string program_dir, QWidget* parent)
    : QDialog(parent), program_dir_(std::move(program_dir)) {
  setObjectName(QStringLiteral("MailForm"));
  auto* layout = new QVBoxLayout(this);
  Label46 = new QLabel(this);
  Label47 = new QLabel(this);
  auto* row = new QHBoxLayout;
  editMailFolder = new QComboBox(this);
  editMailFolder->setObjectName(QStringLiteral("editMailFolder"));
  editMailFolder->setEditable(true);
  // NoInsert keeps typed folders out of the drop-down list.
  editMailFolder->setInsertPolicy(QComboBox::NoInsert);
  editMailFolder->installEventFilter(this);
  editMailFolder->lineEdit()->installEventFilter(this);
  btnSel = new QPushButton(QStringLiteral("..."), this);
  btnSel->setAutoDefault(false);
  btnFindMail = new QPushButton(this);
  btnFindMail->setAutoDefault(false);
  row->addWidget(editMailFolder, 1);
  row->addWidget(btnSel);
  row->addWidget(btnFindMail);
  Label45 = new QLabel(this);
  lvFind = new QTreeWidget(this);
  lvFind->setObjectName(QStringLiteral("lvFind"));
  lvFind->setRootIsDecorated(false);
  lvFind->setUniformRowHeights(true);
  lvFind->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvFind->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvFind->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lblFind = new QLabel(this);
  lblFind->setObjectName(QStringLiteral("lblFind"));
  auto* buttons = new QHBoxLayout;
  btnTerminate = new QPushButton(this);
  btnTerminate->setAutoDefault(false);
  btnOk = new QPushButton(this);
  btnCancel = new QPushButton(this);
  btnCancel->setAutoDefault(false);
  buttons->addWidget(btnTerminate);
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  layout->addWidget(Label46);
  layout->addWidget(Label47);
  layout->addLayout(row);
  layout->addWidget(Label45);
  layout->addWidget(lvFind, 1);
  layout->addWidget(lblFind);
  layout->addLayout(buttons);
  // Terminate is shown only while a search runs, through SetSearching.
  btnTerminate->hide();
  resize(520, 380);

  connect(btnFindMail, &QPushButton::clicked, this, &TMailForm::btnFindMailClick);
  connect(btnTerminate, &QPushButton::clicked, this, &TMailForm::btnTerminateClick);
  connect(btnOk, &QPushButton::clicked, this, &TMailForm::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnSel, &QPushButton::clicked, this, &TMailForm::btnSel1Click);
  // Each edit of the folder text decides again whether Find may be pressed.
  connect(editMailFolder, &QComboBox::editTextChanged, this, &TMailForm::editMailFolderChange);
}

TMailForm::~TMailForm() = default;

void TMailForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FormActivate runs on every show, so each opening resets the captions, the list and the folder
  // text.
  FormActivate();
}

void TMailForm::FormActivate() {
  lblFind->clear();
  // Kind decides the layout: a mail-store kind lists the store's folders at once in one column,
  // and any other kind searches the disk for files in four columns.
  outlook_ = is_store_mail_kind(Kind);
  setWindowTitle(ui_text(text::kMailFindCaption));
  Label46->setText(ui_text(text::kMailFindDrive));
  Label47->setText(ui_text(text::kMailFindHint));
  Label45->setText(ui_text(text::kMailFindFound));
  btnFindMail->setText(ui_text(text::kMailFindButton));
  btnOk->setText(ui_text(text::kButtonOk));
  btnCancel->setText(ui_text(text::kButtonCancel));
  btnTerminate->setText(ui_text(text::kMailFindStop));
  lvFind->clear();
  if (outlook_) {
    lvFind->setColumnCount(1);
    lvFind->setHeaderLabels({ui_text(text::kMailColumnName)});
    lvFind->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  } else {
    lvFind->setColumnCount(4);
    lvFind->setHeaderLabels({ui_text(text::kMailColumnName), ui_text(text::kMailColumnFolder),
                             ui_text(text::kMailColumnSize), ui_text(text::kMailColumnDate)});
    const int widths[] = {102, 200, 62, 75};
    for (int c = 0; c < 4; ++c) lvFind->setColumnWidth(c, widths[c]);
    lvFind->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
  // The folder starts at the home path on each show; editMailFolderChange at the end then sets
  // Find's state from it.
  editMailFolder->setEditText(QDir::homePath());
  if (outlook_) {
    ListOutlookFolders();
  } else {
    for (QWidget* w : {static_cast<QWidget*>(Label46), static_cast<QWidget*>(editMailFolder),
                       static_cast<QWidget*>(btnSel), static_cast<QWidget*>(btnFindMail)})
      w->show();
    Label47->hide();
  }
  editMailFolderChange();
}

void TMailForm::ListOutlookFolders() {
  // The folder controls are hidden, since listing the store's folders needs no starting folder.
  for (QWidget* w : {static_cast<QWidget*>(Label46), static_cast<QWidget*>(editMailFolder),
                     static_cast<QWidget*>(btnSel), static_cast<QWidget*>(btnFindMail)})
    w->hide();
  Label47->show();
  lblFind->setText(ui_text(text::kMailFindListing));
  // Listing runs on this thread, between loading and unloading the store library.
  MailStoreLibrary store;
  LoadMailStoreLibrary(store, program_dir_);
  lvFind->clear();
  for (const MailStoreFolder& f : ListMailStoreFolders(store)) {
    auto* item = new QTreeWidgetItem(lvFind);
    item->setText(0, big5_to_qstring(f.name));
    // The folder's key is kept as bytes under Qt::UserRole for btnOkClick.
    item->setData(0, Qt::UserRole, QByteArray::fromStdString(f.key));
    // Each name shows while it is listed and is then replaced by the count.
    lblFind->setText(big5_to_qstring(f.name));
  }
  // The count sits between the two texts: three folders give the before text, "3", then the after
  // text.
  lblFind->setText(ui_text(text::kMsgFoundBefore) + QString::number(lvFind->topLevelItemCount()) +
                   ui_text(text::kMsgFoundAfter));
  UnloadMailStoreLibrary(store);
}

void TMailForm::SetSearching(bool on) {
  btnTerminate->setVisible(on);
  // While searching only Terminate stays usable; Find, OK, Cancel and the picker are disabled.
  btnFindMail->setEnabled(!on);
  btnOk->setEnabled(!on);
  btnCancel->setEnabled(!on);
  btnSel->setEnabled(!on);
}

void TMailForm::btnFindMailClick() {
  // thread_ is set for the whole search and cleared in SearchDone, so a second search cannot start
  // over the first.
  if (thread_) return;
  std::string start = qstring_to_path(editMailFolder->currentText().trimmed());
  if (!dir_is_directory(start)) {
    // A folder that is not there is said so, and the picker opens for another.
    ShowMessageText(load_text(text::kMsgMailFolderMissing) + "\n" + editMailFolder->currentText().trimmed().toStdString(),
                    text::kCaptionInformation, kStyleInformation);
    // The picker is made once, as a child of the form, and reused.
    if (!browser_) browser_ = new TBrowseFolder(this);
    browser_->Directory = QDir::homePath();
    if (!browser_->Execute()) return;
    editMailFolder->setEditText(browser_->Directory);
    start = qstring_to_path(browser_->Directory);
    // A chosen folder that is still not a directory ends the click without searching.
    if (!dir_is_directory(start)) return;
  }
  SetSearching(true);
  lvFind->clear();
  // The thread gets a way to run tasks on the form: each task handed to it is queued to this
  // object with invokeMethod and so runs in the form's thread.
  thread_ = std::make_unique<TThreadStand>([this](std::function<void()> task) {
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
  });
  thread_->SetKind(Kind);
  thread_->SetRowsSink([this](std::vector<MailFileRow> rows) { AddMailFileRows(lvFind, rows); });
  thread_->SetLabel([this](const std::string& s, bool folder) { ShowWalkStatus(lblFind, s, folder); });
  thread_->SetTexts(big5_text(text::kMsgSearchStopped), big5_text(text::kMsgFoundBefore),
                    big5_text(text::kMsgFoundAfter));
  // The callback gets the form back through the user pointer and ends the search in SearchDone.
  thread_->SetCallback([](void* user) { static_cast<TMailForm*>(user)->SearchDone(); }, this);
  thread_->SetStartFolder(start);
  thread_->Start();
  // The folder text is remembered once the search has started.
  RememberFolderText(editMailFolder);
}

void TMailForm::SearchDone() {
  // Wait comes before reset so the thread has ended before its object goes; clearing thread_ then
  // lets editMailFolderChange enable Find.
  if (thread_) thread_->Wait();
  thread_.reset();
  SetSearching(false);
  editMailFolderChange();
}

void TMailForm::btnTerminateClick() {
  // Only asks the thread to stop; the buttons stay locked until SearchDone.
  if (thread_) thread_->Stop();
}

void TMailForm::btnSel1Click() {
  if (!browser_) browser_ = new TBrowseFolder(this);
  // The picker starts at the folder text as typed.
  browser_->Directory = editMailFolder->currentText();
  if (!browser_->Execute()) return;
  editMailFolder->setEditText(browser_->Directory);
  editMailFolderChange();
  // A picked folder is searched at once, unless a search is running or the text is blank.
  if (btnFindMail->isEnabled()) btnFindMailClick();
}

void TMailForm::editMailFolderChange() {
  // Example: "  " trims to empty and disables Find; "/home" enables it unless thread_ is set.
  btnFindMail->setEnabled(!thread_ && !editMailFolder->currentText().trimmed().isEmpty());
}

void TMailForm::btnOkClick() {
  QList<QTreeWidgetItem*> selected;
  // Selected rows are taken in list order, so the last of them in that order fills the Result
  // fields.
  for (int i = 0; i < lvFind->topLevelItemCount(); ++i)
    if (lvFind->topLevelItem(i)->isSelected()) selected << lvFind->topLevelItem(i);
  if (selected.isEmpty()) {
    ShowMessageById(text::kMsgNoMailChosen, text::kCaptionInformation, kStyleInformation);
    return;
  }
  // TargetCombo, when given, is cleared and then gets one item per selected row, with its
  // TMailObject as data.
  if (TargetCombo) TargetCombo->clear();
  for (QTreeWidgetItem* item : selected) {
    std::string name;
    TMailObject obj;
    if (outlook_) {
      // A mail-store folder's display name is Big5 text.
      std::string caption;
      qstring_to_big5(item->text(0), caption);
      name = MailStoreShortName(caption);
      obj.SourcePath = caption;
      obj.FolderKey = item->data(0, Qt::UserRole).toByteArray().toStdString();
    } else {
      // A file found: its folder and name stay the file system's bytes; the database is
      // named by the name's Big5 form.
      const std::string caption = path_cell_bytes(item, 0);
      obj.SourcePath = mail_file_source(Kind, path_cell_bytes(item, 1), caption);
      name = mail_database_name(mail_file_stem(Kind, caption));
    }
    // The index folder is named as the catalogue names folders (UTF-8, no "/", never "..").
    std::string folder_name = catalogue_file_name(name);
    // A name that gives no file name falls back to "mail".
    if (folder_name.empty()) folder_name = "mail";
    // No separator is added after program_dir_, which must end with one: "/opt/qm/" and "inbox"
    // give "/opt/qm/DB/inbox/".
    obj.IndexDirectory = program_dir_ + "DB/" + folder_name + "/";
    if (TargetCombo) TargetCombo->addItem(big5_to_qstring(name), QVariant::fromValue(obj));
    // These are overwritten on every pass, so after the loop they hold the last selected row.
    ResultName = name;
    ResultSource = obj.SourcePath;
    ResultIndexDir = obj.IndexDirectory;
    ResultFolderKey = obj.FolderKey;
  }
  accept();
}

void AddMailFileRows(QTreeWidget* list, const std::vector<MailFileRow>& rows) {
  QList<QTreeWidgetItem*> items;
  // The rows are built first and added in one call.
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const MailFileRow& r : rows) {
    auto* item = new QTreeWidgetItem;
    set_path_cell(item, 0, r.name);
    set_path_cell(item, 1, r.folder);
    // Tooltips repeat the name and folder for cells too narrow to show them whole.
    item->setToolTip(0, item->text(0));
    item->setToolTip(1, item->text(1));
    item->setText(2, QString::fromStdString(r.size_text));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    // The date goes only into a list with a fourth column; the one-column store layout has none.
    if (list->columnCount() > 3) item->setText(3, shown_date(r.date_text));
    items << item;
  }
  list->addTopLevelItems(items);
}

void ShowWalkStatus(QLabel* label, const std::string& status, bool folder) {
  // folder picks how the bytes are read: a folder name as a file-system path, anything else as
  // Big5.
  label->setText(folder ? path_to_qstring(status) : big5_to_qstring(status));
}

void TMailForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Esc is swallowed while a search runs, so the dialog cannot close with the thread alive.
    if (!thread_) reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TMailForm::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == editMailFolder || watched == editMailFolder->lineEdit()) &&
      event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter in the folder box starts a search instead of reaching the dialog, and is consumed
      // even when Find is disabled.
      if (btnFindMail->isEnabled()) btnFindMailClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qm
