#pragma once
#include <QPointer>
#include <QWidget>
#include <memory>

#include "models/item.h"
#include "providers/ordering/kiosk_state.h"

class AppDialog;
class AppTextField;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The self-service kiosk: a customer browses the till's items, builds a cart, pays it by
// M-Pesa on their own phone and gets a pickup number. Only the admin exit leads away.
class KioskScreen : public QWidget {
    Q_OBJECT
public:
    explicit KioskScreen(QWidget* parent = nullptr);
    ~KioskScreen() override;

    KioskState& state() { return state_; }
    QWidget* cartPanel() const { return cartPanel_; }
    QWidget* grid() const { return grid_; }
    QPushButton* payButton() const { return pay_; }
    QPushButton* logo() const { return logo_; }

    void openPayment();
    void openAdminExit();
    void openWeightSheet(const Item& item, std::optional<double> initial);
    // The payment sheet while open.
    AppDialog* paymentSheet() const { return paymentSheet_; }
    KioskPaymentState* payment() const { return payment_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void refreshGrid();
    void refreshCart();
    void rebuildChips();
    QWidget* buildCard(const Item& item);
    void showPlaced(const QString& orderNumber);

    KioskState state_;
    QPushButton* logo_ = nullptr;
    QWidget* titles_ = nullptr;
    QLabel* storeName_ = nullptr;
    AppTextField* search_ = nullptr;
    QPushButton* clear_ = nullptr;
    QHBoxLayout* chipLayout_ = nullptr;
    QList<QPushButton*> chips_;
    QScrollArea* gridScroll_ = nullptr;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    QWidget* cartPanel_ = nullptr;
    QPushButton* back_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* emptyCart_ = nullptr;
    QPushButton* backToMenu_ = nullptr;
    QWidget* lines_ = nullptr;
    QVBoxLayout* linesLayout_ = nullptr;
    QWidget* totals_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* pay_ = nullptr;
    QPushButton* strip_ = nullptr;
    QPointer<AppDialog> paymentSheet_;
    QPointer<KioskPaymentState> payment_;
    QPointer<AppDialog> spinner_;
    bool wide_ = true;
    bool pushed_ = false;  // opened over another page rather than inside the home screen
};
