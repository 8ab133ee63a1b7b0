#pragma once
#include <QString>

class InventoryProvider;
class PendingCart;
class PosScreenState;

// Held carts at the till, without widgets: holding the cart, taking a resumed cart in, and the
// texts of the held-carts dialog. The sale screen asks for the name, draws the dialog and
// shows the toasts that the till's state reports.
class TillHeldCarts {
public:
    explicit TillHeldCarts(PosScreenState& till);

    // The hold buttons work only with lines in the cart.
    bool canHold() const;
    // "HOLD" with the typed name. An empty cart does nothing. A held cart leaves the till with an
    // empty cart, no member and the cart collapsed; a refusal changes nothing and is toasted.
    void _holdCart(const QString& typedName);
    // Takes the lines waiting in the store state into the cart, replacing what stood there.
    void _checkResumedCart();
    // The dialog's resume action for the chosen cart; a failed write keeps it held (toast).
    void resume(const PendingCart& cart);

    // A card of the dialog: the name, or "Cart " and the hold time.
    static QString cardTitle(const PendingCart& cart);
    // "<lines> items • KSh <sum of price x qty>".
    static QString cardSummary(const PendingCart& cart, const InventoryProvider& store);
    // "Held at HH:mm".
    static QString cardHeldAt(const PendingCart& cart);

private:
    PosScreenState& till_;
};
