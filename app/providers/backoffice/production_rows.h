#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "models/item.h"

// What the production forms share: their item rows, how a typed quantity reads, the stand-in
// for an item that is gone, and the guard that lets one press record only once.
namespace Production {

struct Row {
    std::optional<Item> item;
    QString qty;
};

using FindItem = std::function<std::optional<Item>(qint64)>;

// A quantity as typed; text that does not read counts as 0, so the "greater than zero" check
// refuses it.
double readQty(const QString& text);

// An item that is gone: no price, cost or stock, not weighed; the id is kept only where the
// record still names it (a template's output), so it can never be mistaken for a live item.
Item placeholder(const QString& name, std::optional<qint64> id = {}, double costPrice = 0);
inline bool isPlaceholder(const Item& item) { return !item.id; }
// An item that may go into a record: picked and not a stand-in without id.
inline bool isReal(const std::optional<Item>& item) { return item && !isPlaceholder(*item); }

// The last remaining row stays.
void removeRow(QList<Row>& rows, int index);

// Held while a recording runs; a second press finds the guard taken and does nothing. The flag
// is shared, so a form closed during the recording leaves nothing dangling.
class OnePress {
public:
    class Hold {
    public:
        explicit Hold(std::shared_ptr<bool> busy) : busy_(std::move(busy)) { *busy_ = true; }
        Hold(Hold&& other) noexcept = default;
        Hold& operator=(Hold&&) = delete;
        ~Hold() {
            if (busy_) *busy_ = false;
        }

    private:
        std::shared_ptr<bool> busy_;
    };

    bool running() const { return *busy_; }
    // None while a recording runs, and for good once the form is spent.
    std::optional<Hold> tryHold() {
        if (*busy_ || spent_) return std::nullopt;
        return std::optional<Hold>(std::in_place, busy_);
    }
    // A dialog that recorded is closing: a press that still reaches it records nothing.
    void spend() { spent_ = true; }

private:
    std::shared_ptr<bool> busy_ = std::make_shared<bool>(false);
    bool spent_ = false;
};

}  // namespace Production
