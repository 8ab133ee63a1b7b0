#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "providers/till/checkout_view.h"
#include "providers/till/pos_screen_state.h"
#include "providers/till/till_checkout.h"
#include "providers/till/till_held_carts.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"

class AppDialog;
class CartPanel;
class InventoryProvider;
class MpesaService;
class PreOrderButtonColumn;
class ProductGrid;
class ScaleTestProvider;
class QLabel;
class QPropertyAnimation;
class TillTopBar;

// The till: top bar, catalogue and the cart with its checkout, in the wide layout (side
// cart) or the narrow one (bottom cart). It draws the sale in progress (PosScreenState) and
// runs the checkout (TillCheckout); the rules live there.
class PosScreen : public QWidget, public CheckoutView {
    Q_OBJECT
public:
    explicit PosScreen(QWidget* parent = nullptr);
    // `scales` gives the live weight to the weighing dialog and the top bar (none: no scale reads).
    PosScreen(InventoryProvider& store, MpesaService& mpesa, QWidget* parent = nullptr,
              ScaleTestProvider* scales = nullptr);
    ~PosScreen() override;

    // Run on every new sale screen: the printer side connects TillCheckout::printRequested
    // and the label printer here.
    static void setSetupHook(std::function<void(PosScreen&)> hook);

    PosScreenState& state() { return *state_; }
    TillCheckout& checkout() { return *checkout_; }
    TillHeldCarts& heldCarts() { return *held_; }
    TillTopBar* topBar() const { return topBar_; }
    ProductGrid* grid() const { return grid_; }
    CartPanel* sideCart() const { return sideCart_; }
    CartPanel* bottomCart() const { return bottomCart_; }
    PreOrderButtonColumn* preOrderButtons() const { return preOrderButtons_; }
    QWidget* busyOverlay() const { return overlay_; }
    // Where the screen's toasts float: over the catalogue, clear of the cart and its CHECKOUT.
    QWidget* toastArea() const { return toastArea_; }
    bool isWide() const { return wide_; }
    // The dialog the screen shows last (tests and the scanner's focus rule).
    AppDialog* openDialog() const { return lastDialog_; }

    // The screen's own operations, as the buttons call them.
    void _showWeightAdjustmentModal(const Item& item, bool isValidation = false);
    void _showQuantityModal(const Item& item, bool isValidation = false, std::optional<double> initialQty = std::nullopt);
    void _showPendingCartsDialog();
    void _askForMemberPhone();
    void _showQuickAddMemberDialog();
    void _showSplitPaymentDialog();
    void _showCameraScanner();
    void askHoldCart();
    void pressCheckout();
    void voidLine(int index);
    void adjustLine(int index);

    // CheckoutView
    QCoro::Task<QString> askForPhone() override;
    QCoro::Task<bool> confirm(const QString& title, const QString& text, const QString& confirmLabel) override;
    void showStkInitiating(const QString& title, const QString& hint) override;
    void closeStkInitiating() override;
    void showStkWaiting(const QString& totalText) override;
    void closeStkWaiting() override;
    QCoro::Task<int> choose(const QString& title, const QString& text, QStringList buttons) override;
    void tell(const QString& title, const QString& text) override;
    void showToast(const QString& message, bool isError) override;
    void showPrintPreview(const Sale& recorded, const PrintPreview& preview) override;
    void showSaleSaved() override;
    bool isShown() const override { return !destroying_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void relayout(bool animate);
    void refreshAll();
    void onCardTapped(const Item& item);
    void afterFrame();
    bool onKey(int key, const QString& text, bool isDown, bool isRepeat);
    AppDialog* present(QWidget* content, bool dismissible, int maxWidth = 440);
    void updateOverlay();
    void toast(const QString& message, ToastOptions options);
    void placeToastArea();

    InventoryProvider& store_;
    MpesaService& mpesa_;
    QPointer<ScaleTestProvider> scales_;
    std::unique_ptr<PosScreenState> state_;
    std::unique_ptr<TillCheckout> checkout_;
    std::unique_ptr<TillHeldCarts> held_;
    TillTopBar* topBar_ = nullptr;
    QWidget* work_ = nullptr;
    ProductGrid* grid_ = nullptr;
    CartPanel* sideCart_ = nullptr;
    CartPanel* bottomCart_ = nullptr;
    PreOrderButtonColumn* preOrderButtons_ = nullptr;
    QPropertyAnimation* slide_ = nullptr;
    QWidget* overlay_ = nullptr;
    QWidget* toastArea_ = nullptr;
    QLabel* overlayTitle_ = nullptr;
    QPointer<AppDialog> lastDialog_;
    QList<QPointer<AppDialog>> dialogs_;  // the dialogs this screen opened
    QPointer<AppDialog> stkInitiating_;
    QPointer<AppDialog> stkWaiting_;
    int keyHook_ = 0;
    bool wide_ = true;
    bool destroying_ = false;
    bool firstShow_ = true;
    int bottomTarget_ = 0;
    QSize topBarSize_;  // the size the top bar last laid itself out for
    QString seenSearch_;  // the catalogue filter the sale state last had
    std::optional<qint64> seenFilter_;
    bool holdToasts_ = false;
    std::optional<std::pair<QString, ToastOptions>> heldToast_;  // the last toast of a key's work
};
