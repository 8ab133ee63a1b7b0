#pragma once
#include <QWidget>
#include <functional>

#include "providers/till/till_view_rules.h"

class InventoryProvider;
class QLabel;
class QToolButton;

// The round buttons floating at the till's lower left that open the pre-order screens.
// It follows the store by itself and asks its owner to open a page by its id.
class PreOrderButtonColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonSize = 56;
    static constexpr int kLeft = 20;

    // `available` tells whether a page id can be opened here.
    PreOrderButtonColumn(InventoryProvider& store, std::function<bool(const QString&)> available,
                         QWidget* parent = nullptr);

    // Places the column in its parent's lower left for the layout. The screen's lower edge lies
    // under the on-screen keyboard while it is up, and the buttons with it.
    void place(bool wide, bool underKeyboard = false);

    QToolButton* newOrderButton() const { return newOrder_; }
    QToolButton* kioskButton() const { return kiosk_; }
    QToolButton* orderBoardButton() const { return board_; }
    QLabel* badge() const { return badge_; }

signals:
    void openPage(const QString& id);

private:
    void refresh();
    void applyTheme();
    QToolButton* roundButton(const QString& tip, const QString& pageId);

    InventoryProvider& store_;
    std::function<bool(const QString&)> available_;
    QToolButton* newOrder_ = nullptr;
    QToolButton* kiosk_ = nullptr;
    QToolButton* board_ = nullptr;
    QLabel* badge_ = nullptr;
    bool wide_ = true;
    bool underKeyboard_ = false;
};
