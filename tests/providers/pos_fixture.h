#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "platform/click_sound.h"
#include "models/pre_order.h"
#include "provider_fixture.h"
#include "providers/pos_screen_state.h"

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

    PosTest() { ClickSound::setInstance(click); }

    PosScreenState& startPos() {
        if (!provider) start();
        pos = std::make_unique<PosScreenState>(*provider);
        QObject::connect(pos.get(), &PosScreenState::toast,
                         [this](const QString& m, bool isError) { toasts.emplace_back(m, isError); });
        return *pos;
    }
    ~PosTest() override {
        pos.reset();
        ClickSound::setInstance(nullptr);
    }

    Item item(qint64 id) { return *provider->findItemById(id); }
    QString lastToast() const { return toasts.empty() ? QString() : toasts.back().first; }
    bool lastToastIsError() const { return !toasts.empty() && toasts.back().second; }
    const Json& displayCart() { return CustomerDisplayService::lastState().at("cart"); }
};

