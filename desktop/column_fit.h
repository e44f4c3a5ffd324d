// Columns of a list view sized to what they hold: each time the rows change, every column
// the user has not resized takes the width of its widest cell or its title, whichever is
// more; a column the user has dragged keeps the user's width from then on. Used by the
// main window's hit list and the index window's database list.
#pragma once
#include <QObject>
#include <QSet>

class QTreeView;

namespace qm {

class ColumnFit : public QObject {
 public:
  // Watches view's model (set before) and header; owned by the view.
  explicit ColumnFit(QTreeView* view);
  // Sizes the columns not resized by the user now.
  void fit();
  // Columns the user has resized.
  const QSet<int>& kept() const { return kept_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fit_soon();
  QTreeView* view_;
  QSet<int> kept_;
  bool fitting_ = false;
  bool pressed_ = false;
  bool pending_ = false;
};

}  // namespace qm
