// Column widths that follow the contents (see column_fit.h).
#include "desktop/column_fit.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace qm {

ColumnFit::ColumnFit(QTreeView* view) : QObject(view), view_(view) {
  QHeaderView* header = view->header();
  // A width that changes while a mouse button is held on the header is the user's (a drag
  // of a column's edge, or a double click on it).
  header->viewport()->installEventFilter(this);
  connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int) {
    if (pressed_ && !fitting_) kept_.insert(column);
  });
  QAbstractItemModel* model = view->model();
  if (!model) return;
  connect(model, &QAbstractItemModel::modelReset, this, [this] { fit_soon(); });
  connect(model, &QAbstractItemModel::rowsInserted, this, [this] { fit_soon(); });
  connect(model, &QAbstractItemModel::dataChanged, this, [this] { fit_soon(); });
  connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { fit_soon(); });
  connect(model, &QAbstractItemModel::columnsInserted, this, [this] { fit_soon(); });
  fit_soon();
}

bool ColumnFit::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      pressed_ = true;
      break;
    case QEvent::MouseButtonRelease:
      pressed_ = false;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// Many changes in a row are fitted once, when the event loop next runs; fit() does it at
// once for a caller that needs the widths now.
void ColumnFit::fit_soon() {
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (pending_) fit();
  });
}

void ColumnFit::fit() {
  pending_ = false;
  QAbstractItemModel* model = view_->model();
  if (!model) return;
  QHeaderView* header = view_->header();
  fitting_ = true;
  for (int c = 0; c < model->columnCount(); ++c) {
    if (kept_.contains(c) || header->isSectionHidden(c)) continue;
    // Some room beside the text, as the hand-made widths had.
    const int width = std::max(static_cast<QAbstractItemView*>(view_)->sizeHintForColumn(c), header->sectionSizeHint(c)) + 8;
    if (header->sectionSize(c) != width) header->resizeSection(c, width);
  }
  fitting_ = false;
}

}  // namespace qm
