#pragma once
#include <QAbstractItemView>
#include <vector>

// A column of rows of differing heights over a flat model. Each row is measured once and its
// bottom kept: rows added at the end measure only themselves and leave the place in the list
// where it was, and a row that changed (dataChanged, say opened) is measured again and moves
// only the rows below it. A list or tree view lays every row out again on each insert, which
// at some thousands of rows takes longer than a frame. Heights follow the width only where a
// view asks for it (measureAgain on a resize).
class RowOffsetView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit RowOffsetView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void reset() override;
    void doItemsLayout() override;

protected:
    // A usual row's height, so PageUp and PageDown move by a screenful, and the scroll bar's
    // step for its arrows and the wheel.
    // Every row measured again: what their heights depend on has changed.
    void measureAgain() { measureFrom(0); }
    void setRowStep(int rowHeight, int scrollStep) {
        rowStep_ = rowHeight;
        scrollStep_ = scrollStep;
    }
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }

private:
    // Measures the rows not measured yet; rows before them keep their offsets.
    void measure() const;
    // Rows from `first` on are measured again (rows removed or moved there).
    void measureFrom(int first);
    int rowTop(int row) const { return row == 0 ? 0 : ends_[size_t(row) - 1]; }
    int rowAt(int y) const;

    int rowStep_ = 88;
    int scrollStep_ = 44;
    // The bottom of each measured row, in the list's own coordinates.
    mutable std::vector<int> ends_;
    QList<QMetaObject::Connection> watched_;
};
