#pragma once
#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QSet>
#include <functional>
#include <vector>

#include "providers/shell/colour_roles.h"
#include "widgets/back_office_icons.h"

// What one production card shows; cards are made only for the rows painted.
struct ProductionCard {
    using Role = QColor ColourRoles::*;
    struct Detail {
        QString label;
        QString value;
        Role role = &ColourRoles::text;
    };
    struct Action {
        QString id;
        QString text;  // none: an icon button
        BoIcon icon;
        Role role;
        bool inHeader = false;  // beside the title, else at the foot of the details
        QString tooltip;
    };
    BoIcon icon = BoIcon::callSplit;
    Role iconRole = &ColourRoles::info;
    bool outlined = false;  // a border in the icon's colour
    QString title;
    QString badge;  // a small tag after the title
    QString subtitle;
    QList<Detail> details;
    QString linesTitle;
    QList<std::pair<QString, QString>> lines;  // name, figure
    QString notes;
    QList<Action> actions;
};

// Rows of cards over a list the page keeps; a tap on a card opens or closes its details.
class ProductionCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    using CardAt = std::function<ProductionCard(int row)>;
    using KeyAt = std::function<qint64(int row)>;
    explicit ProductionCardModel(QObject* parent = nullptr);
    void reset(int count, CardAt cardAt, KeyAt keyAt);
    // Rows added at the end (a further page); the rows before stay where they are.
    void grow(int count);
    ProductionCard card(int row) const { return cardAt_(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool isExpanded(int row) const;
    void toggle(int row);

private:
    int count_ = 0;
    CardAt cardAt_;
    KeyAt keyAt_;
    QSet<qint64> expanded_;
};

// A column of cards over ProductionCardModel. Each row is measured once and its offset kept:
// a further page measures only its own rows and leaves the place in the list where it was
// (a list view lays every row out again on each insert, in batches that cut the scroll range
// short meanwhile).
class ProductionCardList : public QAbstractItemView {
    Q_OBJECT
public:
    static constexpr int kCollapsed = 80;
    explicit ProductionCardList(QWidget* parent = nullptr);
    ProductionCardModel* cards() const { return model_; }
    // Where an action of a row is drawn (empty when the card has no such action showing).
    QRect actionRect(int row, const QString& id) const;
    void setMaxCardWidth(int width) { maxWidth_ = width; }
    QRect cardRect(const QRect& itemRect) const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void reset() override;
    void doItemsLayout() override;

signals:
    void actionTriggered(int row, const QString& id);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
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
    void measureAgain();
    int rowTop(int row) const { return row == 0 ? 0 : ends_[size_t(row) - 1]; }
    int rowAt(int y) const;

    ProductionCardModel* model_;
    int maxWidth_ = 0;
    // The bottom of each measured row, in the list's own coordinates.
    mutable std::vector<int> ends_;
};
