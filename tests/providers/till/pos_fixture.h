/*
 * Fixture for the till's sale state. PosTest builds a PosScreenState on the store provider, sends
 * its toast and infoToast signals into one recorded list, and swaps the global click sound for a
 * counter. FakeLabelPrinter takes the label printer's place and keeps every label it is asked to
 * print.
 */
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "models/barcode_rule.h"
#include "platform/click_sound.h"
#include "models/pre_order.h"
#include "providers/store/provider_fixture.h"
#include "providers/till/pos_screen_state.h"

// Counts plays instead of making a sound, so tests can check how often the till beeped.
struct CountingClick : ClickSound {
    int plays = 0;
    void play() override { ++plays; }
};

// A store state on a fresh store and the till's sale state on it, with the toasts it reported
// and the beeps it played.
struct PosTest : ProviderTest {
    std::shared_ptr<CountingClick> click = std::make_shared<CountingClick>();
    std::unique_ptr<PosScreenState> pos;
    std::vector<std::pair<QString, bool>> toasts;  // message, isError
    std::vector<QString> infoToasts;                // the blue ones, also in toasts

    // The counter is installed in the constructor, before any sale state exists.
    PosTest() { ClickSound::setInstance(click); }

    PosScreenState& startPos() {
        // Starts the provider if the test has not. A second call replaces the sale state, dropping
        // the old one together with its connections.
        if (!provider) start();
        pos = std::make_unique<PosScreenState>(*provider);
        QObject::connect(pos.get(), &PosScreenState::toast,
                         [this](const QString& m, bool isError) { toasts.emplace_back(m, isError); });
        QObject::connect(pos.get(), &PosScreenState::infoToast, [this](const QString& m) {
            toasts.emplace_back(m, false);
            infoToasts.push_back(m);
        });
        return *pos;
    }
    // The sale state is destroyed before the global click instance is cleared.
    ~PosTest() override {
        pos.reset();
        ClickSound::setInstance(nullptr);
    }

    // Dereferences the lookup, so the id must belong to an existing item.
    Item item(qint64 id) { return *provider->findItemById(id); }
    // Returns an empty QString when nothing has been reported.
    QString lastToast() const { return toasts.empty() ? QString() : toasts.back().first; }
    bool lastToastIsError() const { return !toasts.empty() && toasts.back().second; }
    const Json& displayCart() { return CustomerDisplayService::lastState().at("cart"); }
};

// A label printer that records the labels it was asked to print.
struct FakeLabelPrinter : TillLabelPrinter {
    struct Label {
        QString barcode, productCode, productName, storeName, unit;
        double totalPrice = 0, unitPrice = 0, weight = 0;
        bool applyOffset = false;
    };
    bool connected = true;
    BarcodeRule weighted = BarcodeRule::defaultWeighted();
    BarcodeRule pcs = BarcodeRule::defaultPcs();
    std::vector<Label> labels;

    bool isLabelConnected() const override { return connected; }
    BarcodeRule weightedBarcodeRule() const override { return weighted; }
    BarcodeRule pcsBarcodeRule() const override { return pcs; }
    QCoro::Task<> printLabel(QString barcode, QString productCode, QString productName, QString storeName,
                             QString unit, double totalPrice, double unitPrice, double weight,
                             bool applyOffset) override {
        // Records all arguments and finishes at once, so a wait for labels ends as soon as the
        // print call is reached.
        labels.push_back(
            {barcode, productCode, productName, storeName, unit, totalPrice, unitPrice, weight, applyOffset});
        co_return;
    }
};
