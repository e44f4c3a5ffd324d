// The result list's model (see hit_list_model.h).
#include "desktop/hit_list_model.h"

#include <QFile>
#include <QMimeData>
#include <QUrl>

#include "desktop/big5_qt.h"
#include "desktop/date_qt.h"
#include "desktop/path_qt.h"
#include "desktop/search/full_view.h"
#include "desktop/search/hit_sort.h"

namespace qm {

// The model is a flat table: only the invisible root has rows and columns, so any valid parent
// gets 0 from rowCount and columnCount.
HitListModel::HitListModel(QObject* parent) : QAbstractTableModel(parent) {}

int HitListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HitListModel::columnCount(const QModelIndex& parent) const {
  // Columns 0–4 are always there; column 5 (the sender) exists only while sender_column_ is set,
  // and set_sender_column announces each change as a column insert or remove.
  return parent.isValid() ? 0 : (sender_column_ ? 6 : 5);
}

QString HitListModel::text(int r, int column) const {
  // An out-of-range row gives an empty string rather than touching rows_, so data() and any other
  // caller may pass any row.
  if (r < 0 || size_t(r) >= rows_.size()) return {};
  const HitRow& row = rows_[size_t(r)];
  switch (column) {
    case 0: return big5_to_qstring(row.caption);
    case 1:
      // A document's name is a path as the file system holds it; a mail's subject is Big5.
      return row.mail ? big5_to_qstring(row.sub[kSubName]) : path_to_qstring(row.sub[kSubName]);
    case 2: return big5_to_qstring(row.sub[kSubTimes]);
    case 3: return big5_to_qstring(row.sub[kSubTitle]);
    case 4: return shown_date(row.sub[kSubDate]);
    case 5: return big5_to_qstring(row.sub[kSubSender]);
    default: return {};
  }
}

QVariant HitListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
  // The tooltip repeats the shown text, so a cell cut off by its width can still be read whole.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return text(index.row(), index.column());
  // Only column 0 carries an icon, and only for rows whose image field is 2; every other cell has
  // no decoration.
  if (role == Qt::DecorationRole && index.column() == 0 && rows_[size_t(index.row())].image == 2)
    return attachment_icon_;
  return {};
}

QVariant HitListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Section 5 always takes sender_header_, so headers_ needs only the five titles of sections 0–4;
  // a section outside both gives an empty QVariant.
  if (section == 5) return sender_header_;
  return section >= 0 && section < headers_.size() ? headers_[section] : QVariant();
}

Qt::ItemFlags HitListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Drag is enabled on every valid cell so that mimeData() is asked for the dragged rows' file
  // addresses.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList HitListModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* HitListModel::mimeData(const QModelIndexList& indexes) const {
  // The addresses carry the path's own bytes percent-escaped, so a name that is not in
  // the locale's character set (Big5) reaches the drop target whole.
  QByteArray list;
  // A selected row comes as one index per column; last drops an index whose row equals the one
  // just before it, so adjacent cells of one row give one address.
  int last = -1;
  for (const QModelIndex& i : indexes) {
    if (!i.isValid() || i.row() == last || !path_of_) continue;
    last = i.row();
    const std::string path = path_of_(rows_[size_t(i.row())]);
    // Each address ends with CRLF, as text/uri-list lines do; a row whose path_of_ result is empty
    // is left out of the list.
    if (!path.empty()) list += QByteArray::fromStdString(FileUrl(path)) + "\r\n";
  }
  // Under Qt's rules the caller of mimeData() takes ownership of the returned object.
  auto* mime = new QMimeData;
  mime->setData(QStringLiteral("text/uri-list"), list);
  return mime;
}

void HitListModel::set_headers(const QStringList& five, const QString& sender) {
  headers_ = five;
  sender_header_ = sender;
  // The change covers columns 0–4, or 0–5 while the sender column is shown, since columnCount() is
  // read after the fields are set.
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void HitListModel::set_sender_column(bool shown) {
  // Returning on no change keeps the insert/remove calls from announcing a column that is already
  // there or already gone.
  if (shown == sender_column_) return;
  if (shown) {
    beginInsertColumns(QModelIndex(), 5, 5);
    sender_column_ = true;
    endInsertColumns();
  } else {
    beginRemoveColumns(QModelIndex(), 5, 5);
    sender_column_ = false;
    endRemoveColumns();
  }
}

void HitListModel::set_rows(std::vector<HitRow> rows) {
  // The whole vector is replaced, so a reset is signalled: views drop their selection and read
  // every row again.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void HitListModel::update_rows(const std::function<void(std::vector<HitRow>&)>& change) {
  // change edits rows_ in place; only dataChanged over every cell is emitted, with no row insert
  // or remove signal.
  change(rows_);
  // An empty list after the change emits nothing, since index(-1, …) would be invalid.
  if (!rows_.empty())
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void HitListModel::sort_rows(int kind, bool ascending) {
  // Views must hear of the move before rows_ changes so they can save their persistent indexes.
  emit layoutAboutToBeChanged();
  const std::vector<size_t> order = HitSortOrder(rows_, kind, ascending);
  std::vector<HitRow> sorted;
  sorted.reserve(rows_.size());
  std::vector<int> new_place(rows_.size());
  for (size_t i = 0; i < order.size(); ++i) {
    // order[i] is the old row placed at i; new_place inverts it. With order {2,0,1}:
    // new_place[2]=0, new_place[0]=1, new_place[1]=2.
    new_place[order[i]] = int(i);
    sorted.push_back(std::move(rows_[order[i]]));
  }
  rows_ = std::move(sorted);
  // The selection and the current row follow their rows.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  // Each persistent index keeps its column and moves to its row's new place.
  for (const QModelIndex& i : before)
    after << index(new_place[size_t(i.row())], i.column());
  changePersistentIndexList(before, after);
  emit layoutChanged();
}

}  // namespace qm
