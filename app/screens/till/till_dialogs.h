#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/item.h"
#include "providers/till/pos_screen_state.h"
#include "providers/till/quantity_dialog_state.h"
#include "providers/till/split_payment_draft.h"
#include "providers/till/weighing_dialog_state.h"

class AppTextField;
class InventoryProvider;
class MemberSelectionDialog;
class PendingCart;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TillCheckout;
class QuickAddMemberDialog;
class ScaleTestProvider;

// The dialogs of the sale screen. Each is a content widget shown on an AppDialog card; the
// rules live in the till's state classes and the dialogs only draw and pass on.

// A card body with a bold title, a content column and a row of buttons at the foot.
class TillDialogFrame : public QWidget {
    Q_OBJECT
public:
    TillDialogFrame(const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return body_; }
    // `tone` is a filled button's kind ("warning", "danger", "accent", ...); the theme colour by default.
    QPushButton* addButton(const QString& text, bool primary, const QString& tone = {});
    // A control at the right end of the title line.
    void addTitleAction(QWidget* action);
    QLabel* titleLabel() const { return title_; }

private:
    QLabel* title_ = nullptr;
    QHBoxLayout* titleRow_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QWidget* buttons_ = nullptr;
};

class QuantityDialog : public TillDialogFrame {
    Q_OBJECT
public:
    QuantityDialog(PosScreenState& pos, Item item, bool isValidation, std::optional<double> initialQty,
                   QWidget* parent = nullptr);
    QuantityDialogState& state() { return state_; }
    AppTextField* quantityField() const { return quantity_; }
    AppTextField* unitPriceField() const { return unitPrice_; }
    QPushButton* confirmButton() const { return confirm_; }
    void confirm();

private:
    QuantityDialogState state_;
    AppTextField* quantity_ = nullptr;
    AppTextField* unitPrice_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

class WeighingDialog : public TillDialogFrame {
    Q_OBJECT
public:
    // `scales` gives the live weight while the store uses scales (none: nothing flows).
    WeighingDialog(PosScreenState& pos, Item item, bool isValidation, ScaleTestProvider* scales = nullptr,
                   QWidget* parent = nullptr);
    ~WeighingDialog() override;
    WeighingDialogState& state() { return state_; }
    // The weight the dialog would add: the typed weight, or the scale's live one when scales are on.
    double effectiveWeight() const { return state_.effectiveWeight(); }
    double unitPriceForTotals() const { return state_.unitPriceForTotals(); }
    AppTextField* weightField() const { return weight_; }
    QPushButton* confirmButton() const { return confirm_; }
    QLabel* estimateLabel() const { return estimate_; }
    // Scales on: the live weight panel and its ZERO, TARE and (administrators) LABEL buttons.
    QLabel* weightPanel() const { return panel_; }
    QPushButton* zeroButton() const { return zero_; }
    QPushButton* tareButton() const { return tare_; }
    QPushButton* labelButton() const { return label_; }
    void confirm();
    void refresh();
    void printLabel();

protected:
    // Closed in any way: the customer display's weight goes at once.
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<PosScreenState> pos_;
    QPointer<ScaleTestProvider> scales_;
    WeighingDialogState state_;
    QLabel* panel_ = nullptr;
    QPushButton* zero_ = nullptr;
    QPushButton* tare_ = nullptr;
    QPushButton* label_ = nullptr;
    QString confirmTone_;
    AppTextField* weight_ = nullptr;
    AppTextField* price_ = nullptr;
    QLabel* estimate_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

class SplitPaymentDialog : public TillDialogFrame {
    Q_OBJECT
public:
    SplitPaymentDialog(TillCheckout& checkout, InventoryProvider& store, QWidget* parent = nullptr);
    SplitPaymentDraft& draft() { return draft_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* addPartButton() const { return addPart_; }
    QLabel* remainingLabel() const { return remaining_; }
    // The add-part dialog's "Add".
    bool addPart(const QString& method, const QString& amountText);
    void refresh();

private:
    TillCheckout& checkout_;
    InventoryProvider& store_;
    SplitPaymentDraft draft_;
    QLabel* remaining_ = nullptr;
    QWidget* rows_ = nullptr;
    QPushButton* addPart_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

class MemberDialog : public TillDialogFrame {
    Q_OBJECT
public:
    MemberDialog(PosScreenState& pos, std::function<void()> openQuickAdd, QWidget* parent = nullptr);
    MemberSelectionDialog& state() { return *state_; }
    AppTextField* searchField() const { return search_; }
    QPushButton* selectButton() const { return select_; }
    void refresh();

private:
    MemberSelectionDialog* state_ = nullptr;
    TextEditingController searchText_;
    TextEditingController nameText_;
    AppTextField* search_ = nullptr;
    QWidget* suggestions_ = nullptr;
    QWidget* newMember_ = nullptr;
    AppTextField* name_ = nullptr;
    QComboBox* channel_ = nullptr;
    QWidget* recent_ = nullptr;
    QPushButton* select_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QString suggestionsFor_;
};

class QuickAddMemberDialogView : public TillDialogFrame {
    Q_OBJECT
public:
    explicit QuickAddMemberDialogView(PosScreenState& pos, QWidget* parent = nullptr);
    QuickAddMemberDialog& state() { return *state_; }

private:
    QuickAddMemberDialog* state_ = nullptr;
    TextEditingController phone_;
    TextEditingController name_;
};

// The held carts, newest first, each with remove and resume.
class PendingCartsDialog : public TillDialogFrame {
    Q_OBJECT
public:
    PendingCartsDialog(InventoryProvider& store, std::function<void(const PendingCart&)> onResume,
                       QWidget* parent = nullptr);
    void refresh();

private:
    InventoryProvider& store_;
    std::function<void(const PendingCart&)> onResume_;
    QWidget* list_ = nullptr;
};
