#pragma once
#include <QAbstractListModel>
#include <QHash>
#include <functional>

#include "screens/reports/report_list.h"
#include "widgets/row_offset_view.h"

// The sale cards of the detailed report, with a last "Loading more…" row while further pages can
// come. An opened sale keeps its lines and payments (rows given by the page) under its card.
class SaleCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    using CardAt = std::function<CardRow(int sale)>;
    explicit SaleCardModel(CardAt cardAt, QObject* parent = nullptr);
    // A new list of sales, all closed.
    void reset(int sales, bool more);
    // A further page at the end: the rows before stay as they are, open or not.
    void grow(int sales, bool more);
    int sales() const { return sales_; }
    bool isOpen(int row) const { return lines_.contains(row); }
    void open(int row, QList<CardRow> lines);
    void close(int row);
    // The card of a row; the loading row is a heading.
    CardRow card(int row) const;
    QList<CardRow> lines(int row) const { return lines_.value(row); }
    int rowHeight(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    CardAt cardAt_;
    int sales_ = 0;
    bool more_ = false;
    QHash<int, QList<CardRow>> lines_;
};

// The column of sale cards. A tap on a card opens or closes it; a tap on one of its buttons
// reports that action instead.
class SaleCardList : public RowOffsetView {
    Q_OBJECT
public:
    static constexpr int kLineIndent = 24;
    explicit SaleCardList(SaleCardModel* model, QWidget* parent = nullptr);
    SaleCardModel* cards() const { return model_; }
    // Where a row's card is drawn, without the lines of an opened sale.
    QRect cardRect(int row) const;
    // Where line i of an opened sale is drawn.
    QRect lineRect(int row, int i) const;

signals:
    void cardClicked(int row);
    void actionClicked(int row, int action);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SaleCardModel* model_;
};
