/*
 * Holds the fields shared by the till's two member dialogs and turns their confirm buttons into a
 * store lookup or a registration whose result becomes the sale's member. MemberForm's setters
 * store a field and tell changed; MemberSelectionDialog's phone setter also decides whether the
 * text belongs to a known member or is a new number that can be registered. Registration runs
 * through registerOrToast, which awaits registerAndAttach and turns a thrown std::exception into
 * the till's error toast. The dialog or the till may be destroyed during an await, so the
 * coroutines copy what they need first and check QPointers afterwards.
 */
#include "providers/till/member_selection.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "providers/store/inventory_provider.h"
#include "providers/till/pos_screen_state.h"
#include "support/app_error.h"
#include "support/number_text.h"

namespace {

// The shortest all-digit text offered for registration: "0712345678" qualifies, "07123" does not.
constexpr int kNewNumberMinLength = 10;

// Also true for an empty text; only ASCII 0-9 count, so "+254…" or a number with spaces fails.
bool isDigitsOnly(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

Member newMember(const QString& name, const QString& phone, const std::optional<QString>& channel) {
    Member m;
    m.name = name;
    m.phone = phone;
    m.inductionChannel = channel;
    return m;  // no points, nothing owed, no limit
}

// Registers the member (the store checks the phone), then attaches the stored member while the
// till is still shown.
QCoro::Task<> registerAndAttach(InventoryProvider& store, QPointer<PosScreenState> till, Member member) {
    // Copied before the member is moved into addMember, because the lookup after the await still
    // needs it.
    const QString phone = member.phone;
    QCoro::Task<> adding = store.addMember(std::move(member));
    co_await std::move(adding);
    if (!till) co_return;
    // Attaches the member as the store now holds it rather than the local draft; a failed lookup
    // passes no member and clears the selection.
    till->setSelectedMember(store.findMemberByPhone(phone));
}

// Runs the registration; a refusal becomes the till's error toast.
QCoro::Task<> registerOrToast(InventoryProvider& store, QPointer<PosScreenState> till, Member member) {
    std::optional<QString> refusal;
    try {
        QCoro::Task<> task = registerAndAttach(store, till, std::move(member));
        co_await std::move(task);
    } catch (const std::exception& e) {
        refusal = errorText(e);
    }
    // The toast goes out only while the till still exists.
    if (refusal && till) emit till->toast(*refusal, true);
}

}  // namespace

// ---- Both dialogs' fields ----

MemberForm::MemberForm(PosScreenState& till, QObject* parent)
    : QObject(parent), till_(&till), store_(till.store()), inductionChannels_(till.store().inductionChannels()) {}

void MemberForm::setBusy(bool on) {
    isBusy_ = on;
    emit changed();
}

void MemberForm::setPhoneText(const QString& text) {
    phoneText_ = text;
    emit changed();
}

void MemberForm::setNameText(const QString& text) {
    nameText_ = text;
    emit changed();
}

void MemberForm::setInductionMethod(std::optional<QString> channel) {
    inductionMethod_ = std::move(channel);
    emit changed();
}

// ---- Member dialog ----

void MemberSelectionDialog::setPhoneText(const QString& text) {
    phoneText_ = text;
    // A known number replaces the name field with that member's name; an unknown one leaves the
    // typed name alone.
    if (const auto member = store_.findMemberByPhone(text)) {
        isNewMember_ = false;
        nameText_ = member->name;
    } else {
        isNewMember_ = text.size() >= kNewNumberMinLength && isDigitsOnly(text);
    }
    emit changed();
}

QList<Member> MemberSelectionDialog::suggestions() const {
    // An empty field does not search the store.
    if (phoneText_.isEmpty()) return {};
    return store_.searchMembers(phoneText_);
}

void MemberSelectionDialog::chooseSuggestion(const Member& member) {
    phoneText_ = member.phone;
    nameText_ = member.name;
    isNewMember_ = false;
    emit changed();
}

const QList<Member>& MemberSelectionDialog::recentMembers() const { return store_.members(); }

void MemberSelectionDialog::pickRecent(const Member& member) {
    if (till_) till_->setSelectedMember(member);
}

QString MemberSelectionDialog::recentSubtitle(const Member& member) {
    // E.g. 40 points gives "0712345678 • 40.0 Pts".
    return member.phone + QStringLiteral(" \u2022 ") + toFixed(member.points, 1) + QStringLiteral(" Pts");
}

QString MemberSelectionDialog::defaultMemberName(const QString& phone) {
    // E.g. "0712345678" gives "Customer 5678".
    return QStringLiteral("Customer ") + phone.mid(6);
}

QCoro::Task<> MemberSelectionDialog::select() {
    if (phoneText_.isEmpty()) co_return;
    // The dialog and the till may be gone after the await, so they are reached only through
    // QPointers, and the store and phone are copied.
    QPointer<MemberSelectionDialog> self(this);
    const QPointer<PosScreenState> till = till_;
    InventoryProvider& store = store_;
    const QString phone = phoneText_;
    setBusy(true);
    if (isNewMember_) {
        QString name = nameText_;
        // An empty name field falls back to "Customer " plus the phone's tail.
        if (name.isEmpty()) name = defaultMemberName(phone);
        QCoro::Task<> task = registerOrToast(store, till, newMember(name, phone, inductionMethod_));
        co_await std::move(task);
    } else {
        // A number nobody has leaves the member as it was.
        const auto found = store.findMemberByPhone(phone);
        // A stored member is attached only when the till still exists; setSelectedMember refuses
        // it while a payment is in progress.
        if (till && found) till->setSelectedMember(found);
    }
    // The busy flag is cleared only on a dialog that still exists.
    if (self) setBusy(false);
}

// ---- Quick-add dialog ----

QCoro::Task<bool> QuickAddMemberDialog::addAndSelect() {
    // Only emptiness is checked here; unlike select, there is no length or digit rule.
    if (phoneText_.isEmpty() || nameText_.isEmpty()) {
        if (till_) emit till_->toast(QStringLiteral("Name and Phone are required"), true);
        co_return false;
    }
    QPointer<QuickAddMemberDialog> self(this);
    setBusy(true);
    // Returns true even when the registration is refused, since registerOrToast already showed the
    // error.
    QCoro::Task<> task = registerOrToast(store_, till_, newMember(nameText_, phoneText_, inductionMethod_));
    co_await std::move(task);
    if (self) setBusy(false);
    co_return true;
}
