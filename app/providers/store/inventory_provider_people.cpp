// Members and their repayments, suppliers, cashiers, payment methods and expenses.
#include <QDebug>
#include <algorithm>

#include "providers/reports/cashier_form_state.h"
#include "providers/store/inventory_provider.h"
#include "providers/store/inventory_provider_internal.h"
#include "providers/store/write_rights.h"
#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/number_text.h"
#include "support/search_text.h"

using namespace inventorydetail;

namespace {

// Caps the quick lookup of searchMembers at 20 rows. The member list itself pages by kPageSize
// instead.
constexpr int kMemberLookupLimit = 20;

// The right that updateMember and recordMemberPayment require. addMember does not check it.
const QString kMembersRight = QStringLiteral("members");

// Modules uploaded at once after a member's change and after a repayment.
const QStringList kMemberModules{QStringLiteral("members")};
// A repayment changes both the member's credit and the ledger, so both modules are uploaded.
const QStringList kRepaymentModules{QStringLiteral("members"), QStringLiteral("member_transactions")};

// Throws the user text when the phone fails isValidMemberPhone. Both addMember and updateMember
// call this before any database lookup by phone.
void checkMemberPhone(const QString& phone) {
    if (!InventoryProvider::isValidMemberPhone(phone))
        throw AppError(QStringLiteral("Phone number must be exactly 10 digits starting with 0."));
}

// Login picks a cashier by PIN alone, so two cashiers must never share one.
void checkPinFree(const Cashier& cashier, bool isNew) {
    // Every stored cashier is compared. For a new cashier, any equal PIN throws. For an edit, the
    // row with the same id is the cashier's own and is passed over, so keeping one's own PIN is
    // allowed.
    for (const auto& other : DatabaseService::instance().getCashiers()) {
        if (other.pin != cashier.pin) continue;
        if (isNew || other.id != cashier.id) throw AppError(QStringLiteral("This PIN is already used by another cashier."));
    }
}

}  // namespace

// Each restart of the debounce in setMemberSearchQuery pushes this timeout back, so a burst of
// typing runs a single search.
void InventoryProvider::_connectPeopleTimers() {
    connect(&memberSearchDebounce_, &QTimer::timeout, this, &InventoryProvider::_searchMembers);
}

// ---- Members ----

bool InventoryProvider::isValidMemberPhone(const QString& phone) {
    // Length and the leading zero are checked first, then every character must be a digit. For
    // example, "0712345678" passes, "712345678" fails on length and "07123a5678" fails on the
    // digit test.
    if (phone.size() != 10 || phone.at(0) != QLatin1Char('0')) return false;
    return std::all_of(phone.begin(), phone.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// The offset is reset so that the next loadMoreMembers pages through the new query's results from
// the start. The read itself waits for the debounce.
void InventoryProvider::setMemberSearchQuery(const QString& text) {
    memberSearchQuery_ = searchTextOf(text);
    memberOffset_ = 0;
    memberSearchDebounce_.start(timing_.memberSearchDebounceMs);
}

void InventoryProvider::_searchMembers() {
    // Runs from the timer: a failure can only go to the console.
    try {
        // Always reads the first page. A full page sets hasMoreMembers_. When that page happens to
        // be the last one, the next loadMoreMembers reads an empty page and clears the flag.
        members_ = _readMembers(memberSearchQuery_, 0);
        hasMoreMembers_ = members_.size() == kPageSize;
    } catch (const std::exception& e) {
        qWarning().noquote() << "InventoryProvider: member search failed:" << errorText(e);
        return;
    }
    notify();
}

void InventoryProvider::loadMoreMembers() {
    // Does nothing once the last page is in, or while a load is running.
    if (!hasMoreMembers_ || isLoading()) return;
    memberOffset_ += kPageSize;
    const QList<Member> page = _readMembers(memberSearchQuery_, memberOffset_);
    // An empty page ends paging. The rows already shown stay as they are.
    if (page.isEmpty()) {
        hasMoreMembers_ = false;
    } else {
        members_ += page;
        hasMoreMembers_ = page.size() == kPageSize;
    }
    notify();
}

// Reads straight from the database without touching members_ or the paging state. An empty query
// leaves filter.query unset, and at most kMemberLookupLimit members come back.
QList<Member> InventoryProvider::searchMembers(const QString& query) {
    MemberQuery filter;
    if (!query.isEmpty()) filter.query = query;
    filter.limit = kMemberLookupLimit;
    return toList(DatabaseService::instance().getMembers(filter));
}

std::optional<Member> InventoryProvider::findMemberByPhone(const QString& phone) {
    return DatabaseService::instance().getMemberByPhone(phone);
}

QList<MemberTransaction> InventoryProvider::getMemberTransactions(const QString& phone) {
    return toList(DatabaseService::instance().getMemberTransactions(phone));
}

// Requires no right. The phone must be valid and not held by another member, and the error names
// the current holder. The member is then inserted, audited, uploaded and fully synced.
QCoro::Task<> InventoryProvider::addMember(Member member) {
    checkMemberPhone(member.phone);
    auto& db = DatabaseService::instance();
    if (const auto holder = db.getMemberByPhone(member.phone)) {
        throw AppError(QStringLiteral("A customer with the phone number ") + member.phone +
                       QStringLiteral(" is already registered as ") + holder->name + QStringLiteral("."));
    }
    db.insertMember(member);
    logAudit(AuditAction::memberCreated, QStringLiteral("Member registered: ") + member.name);

    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::uploadThenFullSync, kMemberModules));
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::updateMember(Member member) {
    // A profile, its credit limit included, is edited only from the member directory; a new
    // member may be registered from the till too, so addMember asks for no right.
    WriteRights::require(WriteRights::holds(currentCashier_, kMembersRight));
    checkMemberPhone(member.phone);
    auto& db = DatabaseService::instance();
    // A holder with the same id is this member keeping its own phone. Only a different member's
    // phone is refused.
    if (const auto holder = db.getMemberByPhone(member.phone); holder && holder->id != member.id) {
        throw AppError(QStringLiteral("The phone number ") + member.phone + QStringLiteral(" is already used by ") +
                       holder->name + QStringLiteral("."));
    }
    // The profile columns only: a sale, repayment or sync made while the form was open keeps
    // the balance and points it wrote.
    Json profile = member.toMap();
    profile.erase("points");
    profile.erase("credit");
    // Marks the row as unsynced along with the profile write.
    profile["isSynced"] = 0;
    // The row is matched by id. A member without an id binds null, and "id = ?" matches no row for
    // null.
    db.safeUpdate(QStringLiteral("members"), profile, QStringLiteral("id = ?"),
                  Json::array({member.id ? Json(*member.id) : Json(nullptr)}));

    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::uploadThenFullSync, kMemberModules));
    co_await std::move(reloading);
}

// Lowers the member's credit by the amount: a repayment of 500 passes -500 to updateMemberCredit.
// It also writes a repayment entry stamped with the clock's current time.
QCoro::Task<> InventoryProvider::recordMemberPayment(QString phone, QString mode, double amount) {
    WriteRights::require(WriteRights::holds(currentCashier_, kMembersRight));
    MemberTransaction entry;
    entry.memberPhone = phone;
    entry.type = MemberTransactionType::repayment;
    entry.amount = amount;
    entry.dateTime = Clock::instance().now();
    entry.paymentMethod = mode;
    // With no cashier logged in, the entry carries no cashier name.
    if (currentCashier_) entry.cashierName = currentCashier_->name;
    auto& db = DatabaseService::instance();
    // A credit lowered without its ledger entry would disagree with the member's statement.
    db.transaction([&](SqliteDb&) {
        db.updateMemberCredit(phone, -amount);
        db.insertMemberTransaction(entry);
    });
    logAudit(AuditAction::saleCreated, QStringLiteral("Member credit payment: ") + phone + QStringLiteral(", KSh ") +
                                           numberText(amount) + QStringLiteral(" via ") + mode);

    // Repayments upload both modules without the full sync that profile changes trigger.
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::upload, kRepaymentModules));
    co_await std::move(reloading);
}

// ---- Suppliers ----

void InventoryProvider::setSupplierSearchQuery(const QString& text) {
    // Works like the member search, but through the shared debounce helper with a callback rather
    // than a dedicated timer.
    supplierSearchQuery_ = searchTextOf(text);
    supplierOffset_ = 0;
    _restartSearchDebounce([this] { _searchSuppliers(); });
}

// Failures only reach the console, since this runs from the debounce. A full first page means more
// pages may follow.
void InventoryProvider::_searchSuppliers() {
    try {
        suppliers_ = DatabaseService::instance().getSuppliers(supplierSearchQuery_, 0);
        hasMoreSuppliers_ = suppliers_.size() == kPageSize;
    } catch (const std::exception& e) {
        qWarning().noquote() << "InventoryProvider: supplier search failed:" << errorText(e);
        return;
    }
    notify();
}

// Same paging rule as loadMoreMembers: the offset advances one page, and an empty page ends
// paging.
void InventoryProvider::loadMoreSuppliers() {
    if (!hasMoreSuppliers_ || isLoading()) return;
    supplierOffset_ += kPageSize;
    const QList<Supplier> page = DatabaseService::instance().getSuppliers(supplierSearchQuery_, supplierOffset_);
    if (page.isEmpty()) {
        hasMoreSuppliers_ = false;
    } else {
        suppliers_ += page;
        hasMoreSuppliers_ = page.size() == kPageSize;
    }
    notify();
}

// The date range passes straight to the database query.
QList<StockAdjustment> InventoryProvider::getSupplierHistory(qint64 supplierId, const DateTime& start,
                                                             const DateTime& end) {
    return DatabaseService::instance().getSupplierAdjustments(supplierId, start, end);
}

// Suppliers are stored without any check, then a full sync follows.
QCoro::Task<> InventoryProvider::addSupplier(Supplier supplier) {
    DatabaseService::instance().insertSupplier(supplier);
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::fullSync));
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::updateSupplier(Supplier supplier) {
    DatabaseService::instance().updateSupplier(supplier);
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::fullSync));
    co_await std::move(reloading);
}

// ---- Cashiers ----

QCoro::Task<> InventoryProvider::addCashier(Cashier cashier) {
    // A new cashier has no stored version, so checkSave gets nullopt. checkPinFree then refuses
    // any PIN already in use.
    CashierFormState::checkSave(currentCashier_, std::nullopt, cashier);
    checkPinFree(cashier, true);
    DatabaseService::instance().insertCashier(cashier);
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::fullSync));
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::updateCashier(Cashier cashier) {
    // The stored version is found by scanning all cashiers for the id. It stays empty when no
    // stored cashier has that id.
    std::optional<Cashier> stored;
    for (const auto& other : DatabaseService::instance().getCashiers())
        if (other.id == cashier.id) stored = other;
    CashierFormState::checkSave(currentCashier_, stored, cashier);
    // Passes over the cashier's own row, so an edit that keeps the same PIN is accepted.
    checkPinFree(cashier, false);
    DatabaseService::instance().updateCashier(cashier);
    // The load also re-checks the logged-in cashier.
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::fullSync));
    co_await std::move(reloading);
}

// ---- Payment methods ----

QList<PaymentMethod> InventoryProvider::activePaymentMethods() const {
    // Keeps only active methods, sorted by orderIndex. The stable sort leaves equal indices in
    // list order.
    QList<PaymentMethod> out;
    for (const auto& method : paymentMethods_)
        if (method.isActive) out.append(method);
    std::stable_sort(out.begin(), out.end(),
                     [](const PaymentMethod& a, const PaymentMethod& b) { return a.orderIndex < b.orderIndex; });
    return out;
}

QCoro::Task<> InventoryProvider::addPaymentMethod(QString name) {
    PaymentMethod method;
    method.name = name;
    method.isActive = true;
    method.isSystem = false;
    // The new method goes one past the largest existing index: indices 0, 1 and 4 give 5.
    for (const auto& existing : paymentMethods_) method.orderIndex = std::max(method.orderIndex, existing.orderIndex + 1);
    DatabaseService::instance().insertPaymentMethod(method);
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::fullSync));
    co_await std::move(reloading);
}

void InventoryProvider::reorderPaymentMethods(int oldIndex, int newIndex) {
    // An out-of-range source index is ignored, with no write and no notify.
    if (oldIndex < 0 || oldIndex >= paymentMethods_.size()) return;
    const PaymentMethod moved = paymentMethods_.takeAt(oldIndex);
    // After takeAt, entries past the old position have shifted down one, so a forward move aims
    // one slot lower. With 5 methods, moving 1 to 3 inserts at 2. A target past the end is clamped
    // to the list size, which appends the method.
    const int target = std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, int(paymentMethods_.size()));
    paymentMethods_.insert(target, moved);
    // Renumbers every method so the indices run 0 to n-1 in display order.
    for (int i = 0; i < paymentMethods_.size(); ++i) paymentMethods_[i].orderIndex = i;
    // The screen updates before the write. The database then gets every method's new index, marked
    // unsynced.
    notify();

    auto& db = DatabaseService::instance();
    db.transaction([this](SqliteDb& d) {
        for (const auto& method : paymentMethods_)
            d.update("payment_methods", Json{{"orderIndex", method.orderIndex}, {"isSynced", 0}}, "id = ?", {method.id});
    });
    // The upload of payment_methods is started but not awaited.
    startDetached(cloud_.fastUplinkModule(QStringLiteral("payment_methods")));
}

// ---- Expenses ----

void InventoryProvider::updateExpenseSummary(const std::optional<DateTime>& start, const std::optional<DateTime>& end) {
    auto& db = DatabaseService::instance();
    // Kept for the full loads to come, until cleared with both bounds none.
    setExpensesRange(*this, start, end);
    // The total covers the whole range, while the list holds only the first page of it.
    totalExpenses_ = db.getTotalExpenses(start, end);
    expenses_ = toList(db.getExpenses(kPageSize, ExpenseQuery{start, end, std::nullopt, true}));
    notify();
}

void InventoryProvider::loadMoreExpenses(const std::optional<DateTime>& start, const std::optional<DateTime>& end) {
    // Uses the number of rows shown as the offset, so the next page continues where they end. The
    // caller's range should match the one last given to updateExpenseSummary.
    const QList<Expense> page = toList(
        DatabaseService::instance().getExpenses(kPageSize, ExpenseQuery{start, end, qint64(expenses_.size()), true}));
    // An empty page leaves the list untouched and sends no notice.
    if (page.isEmpty()) return;
    expenses_ += page;
    notify();
}

QList<Expense> InventoryProvider::getFilteredExpenses(const std::optional<DateTime>& start,
                                                      const std::optional<DateTime>& end) {
    // Reads the whole range with no page limit and stores nothing on the provider.
    return toList(DatabaseService::instance().getExpenses(std::nullopt, ExpenseQuery{start, end, std::nullopt, false}));
}

// Asks for no right: whoever works the till posts small expenses through its quick expense.
// Voiding one belongs to the expense book.
QCoro::Task<> InventoryProvider::addExpense(Expense expense) {
    DatabaseService::instance().insertExpense(expense);
    logAudit(AuditAction::expenseAdded,
             QStringLiteral("Expense: ") + expense.description + QStringLiteral(", KSh ") + numberText(expense.amount));
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::fullSync));
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::voidExpense(qint64 id, QString reason) {
    // Voiding requires the "expenses" right. Adding an expense does not.
    WriteRights::require(WriteRights::holds(currentCashier_, QStringLiteral("expenses")));
    DatabaseService::instance().voidExpense(id, reason);
    logAudit(AuditAction::expenseVoided,
             QStringLiteral("Expense #") + QString::number(id) + QStringLiteral(" VOIDED. Reason: ") + reason);
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::step(CloudStep::fullSync));
    co_await std::move(reloading);
}
