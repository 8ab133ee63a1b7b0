#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "models/member.h"
#include "models/pre_order.h"
#include "providers/till/till_mpesa_payments.h"

class InventoryProvider;
class MpesaService;
class PreOrderScreenState;

// What the submission asks of the ordering screen: its dialogs and toasts.
class PreOrderSubmissionView {
public:
    virtual ~PreOrderSubmissionView() = default;
    // "M-Pesa Phone": the typed number on OK; empty on CANCEL or when dismissed.
    virtual QCoro::Task<QString> askForPhone() = 0;
    virtual void showStkInitiating(const QString& title, const QString& hint) = 0;
    virtual void closeStkInitiating() = 0;
    // "Waiting for Payment Confirmation..."; its "CANCEL POLLING" calls cancelPolling.
    virtual void showStkWaiting(const QString& totalText) = 0;
    virtual void closeStkWaiting() = 0;
    virtual void showToast(const QString& message, bool isError) = 0;
    virtual void showSuccess(const PreOrder& order) = 0;
    virtual bool isShown() const { return true; }
};

// One row of the success modal's ticket block; a divider row has no label.
struct TicketRow {
    QString label;
    QString value;
    bool bold = false;
    bool danger = false;
    bool isDivider() const { return label.isEmpty(); }
};

// How long the submission waits for each step.
struct PreOrderSubmissionTiming {
    std::chrono::milliseconds numberLimit{10000};
    std::chrono::milliseconds depositLimit{120000};
    std::chrono::milliseconds saveLimit{20000};
    std::chrono::milliseconds printLimit{15000};
};

// Turns the ordering screen's cart into a stored pre-order: number, optional M-Pesa deposit,
// save (new or edited), ticket. A save or deposit that outlasts its bound is not given up:
// the user is told it is still running and its real outcome is used, so an order is never
// stored behind a failure message and a paid deposit is never lost.
class PreOrderSubmission : public QObject {
    Q_OBJECT
public:
    using Timing = PreOrderSubmissionTiming;
    // Prints the pre-order ticket (cashier name, order, store name); reports its own failures.
    using TicketPrinter = std::function<QCoro::Task<>(std::optional<QString>, PreOrder, QString)>;

    static inline const QString kStillSaving = QStringLiteral("Still saving the order...");
    static inline const QString kStillWaiting = QStringLiteral("Still waiting for the M-Pesa confirmation...");

    PreOrderSubmission(PreOrderScreenState& state, PreOrderSubmissionView& view, MpesaService& mpesa,
                       Timing timing = Timing(), QObject* parent = nullptr);

    void setTicketPrinter(TicketPrinter printer) { printer_ = std::move(printer); }

    // SUBMIT PRE-ORDER.
    QCoro::Task<> _saveOrder();
    // The deposit by STK push; nothing when no phone, refused, unpaid or cancelled (toasted).
    QCoro::Task<std::optional<StkResult>> _processStkPayment(double amount);
    void cancelPolling();
    // The print icon of the success modal: not waited for.
    void reprint(const PreOrder& order);

    static QList<TicketRow> ticketRows(const PreOrder& order);
    // The deposit typed (0 when it does not read).
    static double depositOf(const QString& text);

private:
    PreOrder buildOrder(const QString& number, double deposit, const std::optional<QString>& reference) const;

    QPointer<PreOrderScreenState> state_;
    PreOrderSubmissionView& view_;
    MpesaService& mpesa_;
    Timing timing_;
    TicketPrinter printer_;
    std::shared_ptr<bool> pollCancelled_;
};

// The "Member Selection" dialog of the ordering terminal: find a member by name or phone, or
// register a number nobody has. One lives while the dialog is open.
class OrderingMemberDialog : public QObject {
    Q_OBJECT
public:
    explicit OrderingMemberDialog(PreOrderScreenState& state, QObject* parent = nullptr);

    const QString& phoneText() const { return phoneText_; }
    const QString& nameText() const { return nameText_; }
    bool isNewMember() const { return isNewMember_; }
    const std::optional<QString>& inductionChannel() const { return inductionChannel_; }
    const QList<InductionChannel>& inductionChannels() const { return channels_; }

    QList<Member> suggestions() const;
    void setSearchText(const QString& text);
    void chooseSuggestion(const Member& member);
    void setNameText(const QString& text) { nameText_ = text; }
    void setInductionChannel(std::optional<QString> channel) { inductionChannel_ = std::move(channel); }

    // SELECT MEMBER: true when the dialog closes.
    QCoro::Task<bool> select();

signals:
    void changed();
    void toast(const QString& message, bool isError);

private:
    QPointer<PreOrderScreenState> state_;
    InventoryProvider& store_;
    QString phoneText_;
    QString nameText_;
    std::optional<QString> inductionChannel_;
    bool isNewMember_ = false;
    QList<InductionChannel> channels_;
};
