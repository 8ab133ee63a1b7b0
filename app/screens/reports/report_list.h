#pragma once
#include <QAbstractListModel>
#include <QListView>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>

#include "providers/shell/colour_roles.h"

// One row of a report page's list, as the shared delegate paints it.
struct CardRow {
    QString avatar;  // a letter in a ring, or empty for none
    QColor ColourRoles::*ring = &ColourRoles::primaryText;
    QString title;
    bool struck = false;  // voided: struck through and faded
    QString subtitle;
    QString note;  // a second line under the subtitle
    QColor ColourRoles::*noteRole = &ColourRoles::danger;
    QString trailing;
    QColor ColourRoles::*trailingRole = &ColourRoles::text;
    QString trailingCaption;
    QStringList actions;  // small buttons at the right end, in order
    QList<QColor ColourRoles::*> actionRoles;  // one per action; primary text when missing
    QString badge;  // a status at the right end, before any actions: a tinted pill that takes no taps
    QColor ColourRoles::*badgeRole = &ColourRoles::danger;
    bool heading = false;  // a plain row without a card: the title (in the ring's colour) and the trailing text
    bool dragHandle = false;  // a grip at the right end to drag the row by
};

// A list whose rows come from a function; reset() after the source changed.
class CardListModel : public QAbstractListModel {
    Q_OBJECT
public:
    CardListModel(std::function<int()> count, std::function<CardRow(int)> row, QObject* parent = nullptr);
    void reset();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    CardRow rowAt(int row) const { return row_(row); }

private:
    std::function<int()> count_;
    std::function<CardRow(int)> row_;
    int rows_ = 0;
};

// Paints CardRows and reports a click on one of a row's actions.
class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CardDelegate(std::function<CardRow(const QModelIndex&)> row, QObject* parent = nullptr);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Paints one row in option.rect, for a view that lays its rows out itself.
    static void paintRow(QPainter* p, const QStyleOptionViewItem& option, const CardRow& r);
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // Where action i of n lies within a row's rectangle.
    static QRect actionRect(const QRect& row, int i, int n);
    // Where a row's badge lies: left of its actions (at the right end without any), as wide as its text.
    static QRect badgeRect(const QRect& row, const CardRow& r, const QFont& font);
    // The letter in a ring of its colour that stands for a person.
    static void paintAvatar(QPainter* p, const QRect& circle, const QString& letter, const QColor& ring, const QFont& font);
    // Where a row's drag handle lies within its rectangle: a square a finger can press.
    static QRect handleRect(const QRect& row);
    static constexpr int kRowHeight = 72;
    // A row's height; a model may give it as Qt::SizeHintRole (a QSize) instead of the row.
    static int rowHeight(bool heading, bool withNote);

signals:
    void actionClicked(const QModelIndex& index, int action);
    void rowClicked(const QModelIndex& index);

private:
    std::function<CardRow(const QModelIndex&)> row_;
};

// A person's letter in a ring of a status colour, as the cards of a list draw it, for a page
// that shows one person on its own.
class RingAvatar : public QWidget {
    Q_OBJECT
public:
    RingAvatar(const QString& letter, QColor ColourRoles::*ring, QWidget* parent = nullptr);
    QString letter() const { return letter_; }
    QColor ColourRoles::*ring() const { return ring_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString letter_;
    QColor ColourRoles::*ring_;
};

// A plain list view set up for card rows.
QListView* cardListView(QAbstractItemModel* model, CardDelegate* delegate, QWidget* parent);
