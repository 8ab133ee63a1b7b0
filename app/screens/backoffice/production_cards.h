#pragma once
#include <QAbstractListModel>
#include <QSet>
#include <functional>

#include "providers/shell/colour_roles.h"
#include "widgets/back_office_icons.h"
#include "widgets/row_offset_view.h"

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

// A column of cards over ProductionCardModel, each measured once (see RowOffsetView): a further
// page leaves the place in the list where it was and an opened card moves only the cards below.
class ProductionCardList : public RowOffsetView {
    Q_OBJECT
public:
    static constexpr int kCollapsed = 80;
    explicit ProductionCardList(QWidget* parent = nullptr);
    ProductionCardModel* cards() const { return model_; }
    // Where an action of a row is drawn (empty when the card has no such action showing).
    QRect actionRect(int row, const QString& id) const;
    void setMaxCardWidth(int width) { maxWidth_ = width; }
    QRect cardRect(const QRect& itemRect) const;
    // Where a card's head lays out its title, subtitle and header buttons. The texts show whole
    // wherever the card is wide enough: beside the buttons where there is room, else on lines of
    // their own above them.
    struct Header {
        QRect title;
        QString shownTitle;  // cut short only when even the whole line is too narrow
        bool titleOwnLine = false;  // the title takes the card's whole top line
        QRect subtitle;
        QString shownSubtitle;  // cut short only when even the whole line is too narrow
        int actionsTop = 0;
        int height = kCollapsed;  // of the closed card: taller where the buttons need a row of their own
    };
    static Header headerOf(const ProductionCard& card, const QRect& cardRect, const QFont& font);

protected:
    // The head of a card depends on its width: the rows are measured again for a new one.
    void resizeEvent(QResizeEvent* event) override;

signals:
    void actionTriggered(int row, const QString& id);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ProductionCardModel* model_;
    int maxWidth_ = 0;
};
