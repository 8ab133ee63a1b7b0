#pragma once
#include <memory>

// The system's click sound: the confirmation of an accepted scan.
class ClickSound {
public:
    virtual ~ClickSound() = default;
    // Starts the sound and returns; never fails.
    virtual void play() = 0;

    static ClickSound& instance();  // the Qt Multimedia one unless set
    static void setInstance(std::shared_ptr<ClickSound> sound);  // tests; null restores the default
};
