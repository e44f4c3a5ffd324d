// The main window's widgets, menus and pop-up menus (see main_form.h). Every control gets
// its name as object name, so forms and tests find it by that name. Captions are set by
// ApplyLanguageTexts (main_form.cpp), never here.
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "desktop/column_fit.h"
#include "desktop/forms/form_ui.h"
#include "desktop/main_form.h"
#include "desktop/forms/database_tree.h"
#include "desktop/hit_list_model.h"
#include "desktop/preview_pane.h"

namespace qm {
namespace {

QAction* separator(QMenu* menu, const char* name) {
  QAction* a = menu->addSeparator();
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

// Text-only, flat until hovered, and appended to the row, so the order of the calls below is the
// left-to-right order of the buttons.
QToolButton* tool_button(QWidget* parent, QHBoxLayout* row, const char* name) {
  auto* b = named(new QToolButton(parent), name);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setAutoRaise(true);
  row->addWidget(b);
  return b;
}

}  // namespace

// The order of creation sets each splitter's child order: panelLeft, then panelRight in Splitter1,
// and panelList, then panelPreview in Splitter2. The stretch factor and size calls below index
// children by that order.
void TMainForm::build_widgets() {
  auto* central = named(new QWidget(this), "panelMain");
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(2);
  outer->addWidget(build_tool_panel(central));

  // Below: the tree panel beside the list and preview.
  Splitter1 = named(new QSplitter(Qt::Horizontal, central), "Splitter1");
  // Must run after Splitter1 exists and before panelRight is made, so the tree panel becomes the
  // splitter's child 0.
  build_tree_panel();
  auto* right = named(new QWidget(Splitter1), "panelRight");
  auto* rightColumn = new QVBoxLayout(right);
  rightColumn->setContentsMargins(0, 0, 0, 0);
  // Starts hidden. AlignLeft keeps it at its own width instead of stretching it across the column.
  btnShow = named(new QToolButton(right), "btnShow");
  btnShow->setVisible(false);
  rightColumn->addWidget(btnShow, 0, Qt::AlignLeft);
  Splitter2 = named(new QSplitter(Qt::Vertical, right), "Splitter2");
  build_list_panel();
  build_preview_panel();
  rightColumn->addWidget(Splitter2, 1);
  // Only child 1 (panelRight) stretches, so when the window widens the extra width goes to the
  // list and preview while the tree keeps its width.
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({220, 780});
  Splitter2->setSizes({300, 300});
  outer->addWidget(Splitter1, 1);
  setCentralWidget(central);
  // Added after the central widget. statusBar() creates the window's status bar on first use.
  build_status_panels();
}

// Tool bar panel: the tool buttons, then the search line.
QWidget* TMainForm::build_tool_panel(QWidget* central) {
  // Two rows stacked vertically: the tool buttons above, the search line below.
  panelTool = named(new QWidget(central), "panelTool");
  auto* toolRows = new QVBoxLayout(panelTool);
  toolRows->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout;
  btnWizard = tool_button(panelTool, buttons, "btnWizard");
  btnIndex = tool_button(panelTool, buttons, "btnIndex");
  btnSearchAdv = tool_button(panelTool, buttons, "btnSearchAdv");
  btnWebSearch = tool_button(panelTool, buttons, "btnWebSearch");
  btnFont = tool_button(panelTool, buttons, "btnFont");
  btnHelp = tool_button(panelTool, buttons, "btnHelp");
  // The stretch takes the leftover width, so the buttons stay packed at the left.
  buttons->addStretch(1);
  toolRows->addLayout(buttons);
  auto* searchRow = new QHBoxLayout;
  lblInput = named(new QLabel(panelTool), "lblInput");
  cmbSrchHistory = named(new QComboBox(panelTool), "cmbSrchHistory");
  cmbSrchHistory->setEditable(true);
  // With NoInsert, pressing Enter never adds the typed text as an item itself. UpdateSearchHistory
  // puts the text first after a search that found rows, removing an equal older entry.
  cmbSrchHistory->setInsertPolicy(QComboBox::NoInsert);
  // Earlier searches that begin with what is typed are offered in a list below the box,
  // never written into it: "zebra" and Enter searches "zebra" whatever came before.
  cmbSrchHistory->completer()->setCompletionMode(QCompleter::PopupCompletion);
  // At least 260 pixels. The stretch factor 1 given when it is added to the row also lets it take
  // the rest of that row.
  cmbSrchHistory->setMinimumWidth(260);
  btnSearch = named(new QPushButton(panelTool), "btnSearch");
  // request_from_controls copies these three boxes into the request as homophone, fault and
  // lexical.
  chkH = named(new QCheckBox(panelTool), "chkH");
  chkF = named(new QCheckBox(panelTool), "chkF");
  chkL = named(new QCheckBox(panelTool), "chkL");
  searchRow->addWidget(lblInput);
  searchRow->addWidget(cmbSrchHistory, 1);
  searchRow->addWidget(btnSearch);
  // Left to right in this order; a hidden box leaves no gap.
  searchRow->addWidget(chkH);
  searchRow->addWidget(chkF);
  searchRow->addWidget(chkL);
  toolRows->addLayout(searchRow);
  return panelTool;
}

// The tree panel: its head with the hide button, and the database tree.
void TMainForm::build_tree_panel() {
  // Parented to Splitter1 and created first, so it is the splitter's child 0, the one that does
  // not stretch.
  panelLeft = named(new QWidget(Splitter1), "panelLeft");
  auto* leftColumn = new QVBoxLayout(panelLeft);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  panelTreeHead = named(new QWidget(panelLeft), "panelTreeHead");
  auto* head = new QHBoxLayout(panelTreeHead);
  head->setContentsMargins(4, 0, 0, 0);
  lblCaption = named(new QLabel(panelTreeHead), "lblCaption");
  btnHide = named(new QToolButton(panelTreeHead), "btnHide");
  // A fixed glyph rather than a language text, so ApplyLanguageTexts has nothing to set on it.
  btnHide->setText(QStringLiteral("x"));
  btnHide->setAutoRaise(true);
  head->addWidget(lblCaption, 1);
  head->addWidget(btnHide);
  leftColumn->addWidget(panelTreeHead);
  // The database tree (filled by the catalogue) with its pop-up menu.
  tvDB = named(new DatabaseTreeWidget(panelLeft), "tvDB");
  // A right click emits customContextMenuRequested instead of showing Qt's default menu, so the
  // window decides what pops up.
  tvDB->setContextMenuPolicy(Qt::CustomContextMenu);
  leftColumn->addWidget(tvDB);
  // Splitter1CanResize: the tree keeps at least 30 pixels with the splitter's handle.
  panelLeft->setMinimumWidth(std::max(0, 30 - Splitter1->handleWidth()));
}

// The hit list with the paging buttons under it.
void TMainForm::build_list_panel() {
  // Created before panelPreview, so it is Splitter2's top child.
  auto* listPanel = named(new QWidget(Splitter2), "panelList");
  auto* listColumn = new QVBoxLayout(listPanel);
  listColumn->setContentsMargins(0, 0, 0, 0);
  ListView1 = named(new QTreeView(listPanel), "ListView1");
  // The model's parent is the window, not the view, so it lives as long as the window. Every row
  // lookup in the search and view code goes through hits_.
  hits_ = new HitListModel(this);
  ListView1->setModel(hits_);
  // A flat list: no branch decoration and no expanding. Uniform heights let the view size all rows
  // from one.
  ListView1->setRootIsDecorated(false);
  ListView1->setItemsExpandable(false);
  ListView1->setUniformRowHeights(true);
  // One whole row at a time. selected_row reads the first selected row and returns -1 when none is
  // selected.
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setAcceptDrops(false);  // ListView1DragOver refuses every drop
  // Rows can be dragged out but nothing is dropped in. ShowSelectedRow turns dragging on, and
  // CheckDocument turns it off when the row's file is gone.
  ListView1->setDragDropMode(QAbstractItemView::DragOnly);
  // A header click emits sectionClicked, which wire_hit_commands connects to ListView1ColumnClick.
  // No arrow is drawn; the chosen sort shows as the checked items in the Sort menu.
  ListView1->header()->setSectionsClickable(true);
  ListView1->header()->setSortIndicatorShown(false);
  // Widths follow the rows shown (five-digit numbers, a mail's date) until the user sets one.
  new ColumnFit(ListView1);
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  listColumn->addWidget(ListView1);
  // Holds the two paging buttons. StartSearch disables it during a search and, when the request is
  // refused, re-enables it only if hits remain.
  Panel3 = named(new QWidget(listPanel), "Panel3");
  auto* paging = new QHBoxLayout(Panel3);
  paging->setContentsMargins(0, 0, 0, 0);
  spdbtnLast = named(new QPushButton(Panel3), "spdbtnLast");
  spdbtnNext = named(new QPushButton(Panel3), "spdbtnNext");
  // The stretch comes first, so the buttons sit at the right end, spdbtnLast before spdbtnNext.
  paging->addStretch(1);
  paging->addWidget(spdbtnLast);
  paging->addWidget(spdbtnNext);
  listColumn->addWidget(Panel3);
}

// The preview: a mail's header labels above the page.
void TMainForm::build_preview_panel() {
  // Splitter2's second child, below the hit list.
  panelPreview = named(new QWidget(Splitter2), "panelPreview");
  auto* previewColumn = new QVBoxLayout(panelPreview);
  previewColumn->setContentsMargins(0, 0, 0, 0);
  auto* mailHeader = new QHBoxLayout;
  // Index i names mailHeaderLabels[i]: 0 sender, 1 date, 2 subject, 3 attachments.
  static const char* const kMailNames[4] = {"lblMailSender", "lblMailDate", "lblMailSubject",
                                            "lblMailAttach"};
  for (int i = 0; i < 4; ++i) {
    mailHeaderLabels[i] = named(new QLabel(panelPreview), kMailNames[i]);
    mailHeaderLabels[i]->setVisible(false);  // shown with a mail hit
    mailHeader->addWidget(mailHeaderLabels[i]);
  }
  previewColumn->addLayout(mailHeader);
  HTML1 = named(new QTextBrowser(panelPreview), "HTML1");
  // Clicking a link only emits anchorClicked; the browser itself does not navigate away from the
  // shown page.
  HTML1->setOpenLinks(false);
  // preview_ works on HTML1 and belongs to the window. wire_view_commands gives it the link opener
  // and the back-to-results action.
  preview_ = new PreviewPane(HTML1, this);
  HTML1->setContextMenuPolicy(Qt::CustomContextMenu);
  previewColumn->addWidget(HTML1);
}

void TMainForm::build_status_panels() {
  // "Ready", the total, "Hits" and the document's path: the total stands right beside its
  // label and the path takes the rest of the bar.
  for (int i = 0; i < 4; ++i) {
    // Minimum widths trace to 120 for panel 0, 60 for panels 1 and 2, and 300 for panel 3, which
    // alone gets stretch 1. StartSearch writes the hit number into panel 1, and ShowSelectedRow
    // writes the document path into panel 3.
    statusPanels[i] = new QLabel(this);
    statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    statusPanels[i]->setMinimumWidth(i == 3 ? 300 : i == 0 ? 120 : 60);
    if (i == 1) statusPanels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->addWidget(statusPanels[i], i == 3 ? 1 : 0);
  }
}

void TMainForm::build_menus() {
  QMenuBar* bar = menuBar();
  // Titles stay empty here. The bar's menu order is the order of these addMenu calls.
  mFile = named(bar->addMenu(QString()), "mFile");
  mWizard = named_action(mFile, "mWizard");
  mIndex = named_action(mFile, "mIndex");
  // An unnamed separator, unlike N2 and N6, which are kept in members.
  mFile->addSeparator();
  mOpen = named_action(mFile, "mOpen");
  mSave = named_action(mFile, "mSave");
  mBrowser = named_action(mFile, "mBrowser");
  mPrint = named_action(mFile, "mPrint");
  N2 = separator(mFile, "N2");
  mAddFolder = named_action(mFile, "mAddFolder");
  mDelFolder = named_action(mFile, "mDelFolder");
  mRename = named_action(mFile, "mRename");
  mProperty = named_action(mFile, "mProperty");
  N6 = separator(mFile, "N6");
  mClose = named_action(mFile, "mClose");

  mEdit = named(bar->addMenu(QString()), "mEdit");
  menuCopy = named_action(mEdit, "menuCopy");
  mPaste = named_action(mEdit, "mPaste");
  mDelete = named_action(mEdit, "mDelete");
  mSelAll = named_action(mEdit, "mSelAll");

  mView = named(bar->addMenu(QString()), "mView");
  mDoc = named_action(mView, "mDoc");
  menuLayout = named_action(mView, "menuLayout");
  // A submenu of View. Its two checkable items are kept in step with the pop-up's mBrief and
  // mFullText by preview_mode.
  mPreview = named(mView->addMenu(QString()), "mPreview");
  mShowBrief = named_action(mPreview, "mShowBrief");
  mShowFull = named_action(mPreview, "mShowFull");
  mShowBrief->setCheckable(true);
  mShowFull->setCheckable(true);
  mSort = named(mView->addMenu(QString()), "mSort");
  // Ten checkable items, added in this order to a menu that has no other actions yet.
  for (QAction** a : {&mSortName, &mSortTimes, &mSortTitle, &mSortDate, &mPath, &mSize, &mAuthor,
                      &mType, &mSender, &mReceiver}) {
    *a = mSort->addAction(QString());
    (*a)->setCheckable(true);
  }
  static const char* const kSortNames[] = {"mSortName", "mSortTimes", "mSortTitle", "mSortDate",
                                           "mPath",     "mSize",      "mAuthor",    "mType",
                                           "mSender",   "mReceiver"};
  QList<QAction*> sortItems = mSort->actions();
  for (int i = 0; i < sortItems.size(); ++i) sortItems[i]->setObjectName(kSortNames[i]);
  mSort->addSeparator();
  // Ascending and descending. Their handler sets every kind's direction and sorts again by the
  // checked sort item.
  mA = named_action(mSort, "mA");
  mD = named_action(mSort, "mD");
  mA->setCheckable(true);
  mD->setCheckable(true);

  mSearch = named(bar->addMenu(QString()), "mSearch");
  mSearcher = named_action(mSearch, "mSearcher");
  mSearchAdv = named_action(mSearch, "mSearchAdv");
  mLine = separator(mSearch, "mLine");
  mHomo = named_action(mSearch, "mHomo");
  mFault = named_action(mSearch, "mFault");
  mLexical = named_action(mSearch, "mLexical");
  for (QAction* a : {mHomo, mFault, mLexical}) a->setCheckable(true);
  mSearch->addSeparator();
  mClearHistory = named_action(mSearch, "mClearHistory");

  mTools = named(bar->addMenu(QString()), "mTools");
  mWebSearch = named_action(mTools, "mWebSearch");
  mOptions = named_action(mTools, "mOptions");
  // A submenu under Tools; its separator is the last thing added here.
  mBookMark = named(mTools->addMenu(QString()), "mBookMark");
  mAddBM = named_action(mBookMark, "mAddBM");
  mEditBM = named_action(mBookMark, "mEditBM");
  mBookMark->addSeparator();  // the bookmark entries follow

  mHelp = named(bar->addMenu(QString()), "mHelp");
  mContents = named_action(mHelp, "mContents");
  mVesprin = named(mHelp->addMenu(QString()), "mVesprin");
  mService = named_action(mVesprin, "mService");
  mProduct = named_action(mVesprin, "mProduct");
  mOnline = named_action(mVesprin, "mOnline");
  mHome = named_action(mVesprin, "mHome");
  mUpdate = named_action(mHelp, "mUpdate");
  mHelp->addSeparator();
  mAbout = named_action(mHelp, "mAbout");
}

void TMainForm::build_popups() {
  // A pop-up parented to the window, shown from code outside this builder. mBrief and mFullText
  // switch the preview mode together with the View menu's pair.
  PopupMenuSearch = named(new QMenu(this), "PopupMenuSearch");
  mOpenFile = named_action(PopupMenuSearch, "mOpenFile");
  mBrief = named_action(PopupMenuSearch, "mBrief");
  mBrief->setCheckable(true);
  mFullText = named_action(PopupMenuSearch, "mFullText");
  mFullText->setCheckable(true);
  PopupMenuSearch->addSeparator();
  popAddBM = named_action(PopupMenuSearch, "popAddBM");
  mContent = named_action(PopupMenuSearch, "mContent");

  PopupMenuPreview = named(new QMenu(this), "PopupMenuPreview");
  // Not checkable. ShowBrief and ShowFull redraw one view once through ShowBriefView or
  // ShowFullView without changing the mode.
  ShowBrief = named_action(PopupMenuPreview, "ShowBrief");
  ShowFull = named_action(PopupMenuPreview, "ShowFull");
  PopupMenuPreview->addSeparator();
  mCopy = named_action(PopupMenuPreview, "mCopy");
  mSelectAll = named_action(PopupMenuPreview, "mSelectAll");

  PopupMenuTree = named(new QMenu(this), "PopupMenuTree");
  // Mirror the File menu's folder items (mAddFolder, mDelFolder, mRename, mProperty).
  pAddFolder = named_action(PopupMenuTree, "pAddFolder");
  pDelFolder = named_action(PopupMenuTree, "pDelFolder");
  pRename = named_action(PopupMenuTree, "pRename");
  PopupMenuTree->addSeparator();
  pProperty = named_action(PopupMenuTree, "pProperty");
}

}  // namespace qm
