/*
 * Sets up the sale screen on ProviderTest's store inside a window the fixture owns, and gives
 * tests ways to act as a cashier. open() puts the screen alone in the window, while
 * openWithKeyboard() frames it above an on-screen keyboard panel; both collect print requests into
 * printed. Input helpers send keys through the window as a wedge scanner would, type into fields,
 * or tap the panel's keys. Lookups find visible dialogs, toasts and grid rows. The destructor
 * tears down the keyboard and window before clearing the silent click sound the constructor
 * installed.
 */
#pragma once
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

#include "platform/click_sound.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/store/provider_fixture.h"
#include "screens/till/cart_panel.h"
#include "screens/till/pos_screen.h"
#include "screens/till/product_grid.h"
#include "screens/till/till_dialogs.h"
#include "screens/till/till_top_bar.h"
#include "services/cloud/mpesa_service.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/elided_label.h"
#include "widgets/overlay_host.h"
#include "widgets/virtual_keyboard_overlay.h"

// A ClickSound whose play() does nothing, installed for the fixture's lifetime so button clicks
// stay silent.
struct SilentClick : ClickSound {
    void play() override {}
};

// The bottom cart is sliding to its place.
inline bool cartSliding(const PosScreen& screen) {
    // True while any running QPropertyAnimation among the screen's children targets the bottom
    // cart; tests wait for false before measuring positions.
    for (auto* a : screen.findChildren<QPropertyAnimation*>())
        if (a->targetObject() == screen.bottomCart() && a->state() == QAbstractAnimation::Running) return true;
    return false;
}

// The sale screen on a real store in a fresh folder, shown in a window of its own.
struct PosScreenTest : ProviderTest {
    // Passed to every PosScreen the fixture builds, so it must outlive the window.
    MpesaService mpesa;
    std::unique_ptr<ScaleTestProvider> scales;  // given to the screen when a test makes one
    std::unique_ptr<QWidget> window;
    PosScreen* screen = nullptr;
    VirtualKeyboardOverlay* keys = nullptr;  // with openWithKeyboard
    // Each receipt job the checkout asks to print, appended by the connection made in open() or
    // openWithKeyboard().
    std::vector<ReceiptJob> printed;

    PosScreenTest() { ClickSound::setInstance(std::make_shared<SilentClick>()); }
    // Order matters: hide the keyboard, destroy the window and the screen it owns, process events
    // so deferred deletions run, and only then drop the click sound.
    ~PosScreenTest() override {
        VirtualKeyboardProvider::instance().hide();
        window.reset();
        processEvents();
        ClickSound::setInstance(nullptr);
    }

    PosScreen& open(QSize size = {1280, 800}) {
        // start() runs only when no provider exists yet, so a test that has already started and
        // logged in keeps its provider.
        if (!provider) start();
        window = std::make_unique<QWidget>();
        window->resize(size);
        // The screen is a child of window, so window.reset() deletes it along with the window.
        screen = new PosScreen(*provider, mpesa, window.get(), scales.get());
        // No layout holds the screen here, so its geometry is set by hand to the window's rect;
        // resize() does the same after each resize.
        screen->setGeometry(window->rect());
        QObject::connect(&screen->checkout(), &TillCheckout::printRequested,
                         [this](const ReceiptJob& job) { printed.push_back(job); });
        window->show();
        processEvents(10);
        return *screen;
    }
    // As the root frames it: the screen in the page area, dialogs over that area, and the
    // on-screen keyboard panel below it.
    PosScreen& openWithKeyboard(QSize size = {1280, 800}) {
        if (!provider) start();
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* area = new QWidget;
        OverlayHost::mark(area);
        auto* inArea = new QVBoxLayout(area);
        inArea->setContentsMargins(0, 0, 0, 0);
        screen = new PosScreen(*provider, mpesa, area, scales.get());
        inArea->addWidget(screen);
        column->addWidget(area, 1);
        keys = new VirtualKeyboardOverlay;
        keys->setPageArea(area);
        column->addWidget(keys);
        QObject::connect(&screen->checkout(), &TillCheckout::printRequested,
                         [this](const ReceiptJob& job) { printed.push_back(job); });
        window->resize(size);
        window->show();
        // The window is made the active window so its widgets can take keyboard focus when tapped.
        QApplication::setActiveWindow(window.get());
        processEvents(10);
        return *screen;
    }
    // A finger on a field, then on keys of the on-screen panel.
    void tapField(TextFieldBase* field) {
        QTest::mouseClick(field->editor(), Qt::LeftButton);
        processEvents(5);
    }
    void tapKeys(const QStringList& names) {
        for (const QString& name : names) {
            // An ASSERT inside this void helper returns at the first missing key, skipping the
            // remaining keys and the event processing.
            ASSERT_NE(keys->key(name), nullptr) << name.toStdString();
            QTest::mouseClick(keys->key(name), Qt::LeftButton);
        }
        processEvents(5);
    }
    void resize(QSize size) {
        window->resize(size);
        screen->setGeometry(window->rect());
        processEvents(10);
    }
    Item item(qint64 id) { return *provider->findItemById(id); }
    QString lastToast() {
        QString message;
        for (auto* t : window->findChildren<AppToast*>())
            if (t->isVisible()) message = t->message();
        return message;
    }
    // The side cart in the wide layout, otherwise the bottom cart.
    CartPanel* cart() const { return screen->isWide() ? screen->sideCart() : screen->bottomCart(); }
    QPushButton* checkoutButton() const { return cart()->checkoutPanel()->checkoutButton(); }

    template <typename T>
    T* dialogContent() {
        // Returns the first visible dialog whose content is a T; closed dialogs that have not yet
        // been deleted are skipped because they are hidden.
        for (auto* d : window->findChildren<AppDialog*>())
            if (d->isVisible())
                if (auto* c = qobject_cast<T*>(d->content())) return c;
        return nullptr;
    }
    int openDialogs() {
        int n = 0;
        for (auto* d : window->findChildren<AppDialog*>())
            if (d->isVisible()) ++n;
        return n;
    }
    // Keys as a keyboard wedge types them: through the window, so the key hooks see them.
    void typeKeys(const QString& text) {
        QWindow* w = window->windowHandle();
        for (QChar c : text) {
            // '7' maps to Qt::Key_7, and 'a' maps to 'A', whose code equals Qt::Key_A. The event
            // text keeps the character as typed.
            const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : c.toUpper().unicode();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(w, &press);
            QCoreApplication::sendEvent(w, &release);
        }
    }
    void pressEnter() {
        QWindow* w = window->windowHandle();
        // Return with "\r" as its text, the key that ends a wedge scan.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
        processEvents(5);
    }
    void scan(const QString& code) {
        typeKeys(code);
        pressEnter();
    }
    // Types into a text field the way the keyboard does.
    static void typeInto(TextFieldBase* field, const QString& text) {
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), text);
    }
    static void setField(TextFieldBase* field, const QString& text) {
        // Clears through the controller first, then types, so the new text goes through the
        // field's key handling instead of being set at once.
        field->controller()->setText(QString());
        typeInto(field, text);
    }
    // The grid row of an item, -1 when not shown.
    int gridRow(qint64 itemId) {
        // A linear search over the rows the grid currently shows.
        auto* model = screen->grid()->model();
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->item(i).id == itemId) return i;
        return -1;
    }
};
