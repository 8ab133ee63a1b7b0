#pragma once
#include <QString>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <coroutine>
#include <optional>
#include <utility>
#include <vector>

// Pauses of one owner, which the owner ends. A coroutine parked in one is resumed directly:
// by the pause's timer, by wake(key), or when the owner ends; never through a queued call
// (QCoro's waits queue theirs). So an owner that goes, with or without an event loop
// running, leaves none of its coroutines parked behind it. A pause resumes with true when
// its time is up or it was woken, and with false once the owner is ending.
class OwnedPauses {
public:
    class Pause {
    public:
        // Moved into the frame before it suspends, when nothing is registered yet.
        Pause(Pause&& other) noexcept : owner_(other.owner_), length_(other.length_), key_(std::move(other.key_)) {}
        Pause& operator=(Pause&&) = delete;

        bool await_ready() const noexcept { return owner_.ending_; }
        void await_suspend(std::coroutine_handle<> handle) {
            handle_ = handle;
            owner_.parked_.push_back(this);
            if (length_) {
                timer_.setSingleShot(true);
                QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { resume(); });
                timer_.start(*length_);
            }
        }
        bool await_resume() const noexcept { return !owner_.ending_; }

    private:
        friend class OwnedPauses;
        Pause(OwnedPauses& owner, std::optional<std::chrono::milliseconds> length, QString key)
            : owner_(owner), length_(length), key_(std::move(key)) {}

        void resume() {
            auto& parked = owner_.parked_;
            parked.erase(std::find(parked.begin(), parked.end(), this));
            timer_.stop();
            // The resumed frame owns this pause: nothing of it is touched after.
            std::exchange(handle_, {}).resume();
        }

        OwnedPauses& owner_;
        std::optional<std::chrono::milliseconds> length_;
        QString key_;
        QTimer timer_;
        std::coroutine_handle<> handle_;
    };

    OwnedPauses() = default;
    OwnedPauses(const OwnedPauses&) = delete;
    OwnedPauses& operator=(const OwnedPauses&) = delete;
    ~OwnedPauses() { endAll(); }

    // No length: until woken or ended.
    Pause pause(std::optional<std::chrono::milliseconds> length, QString key = {}) {
        return Pause(*this, length, std::move(key));
    }
    // Ends the pause parked first under key now, as if its time were up. False when none is.
    bool wake(const QString& key) {
        const auto it = std::find_if(parked_.begin(), parked_.end(), [&key](Pause* p) { return p->key_ == key; });
        if (it == parked_.end()) return false;
        (*it)->resume();
        return true;
    }
    // Resumes every parked pause with false, and every later one at once. The owner calls it
    // first thing in its destructor, while what the resumed coroutines touch is still whole.
    void endAll() {
        ending_ = true;
        while (!parked_.empty()) parked_.front()->resume();
    }
    bool ending() const { return ending_; }

private:
    std::vector<Pause*> parked_;
    bool ending_ = false;
};
