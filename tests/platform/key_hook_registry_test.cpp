/*
 * Checks that dispatch calls every hook in the order added, even after one has returned true, and
 * returns whether any handled the key; removeHook with the id from addHook stops that hook.
 */
#include <gtest/gtest.h>

#include "platform/key_hook_registry.h"

TEST(KeyHookRegistry, EveryHookSeesTheEventAndAnyCanHandleIt) {
    KeyHookRegistry registry(false);
    QStringList seen;
    const int scanner = registry.addHook([&](const KeyPress& e) {
        seen << "scanner:" + e.text;
        return e.text == "7";
    });
    registry.addHook([&](const KeyPress& e) {
        seen << "other:" + e.text;
        return false;
    });
    EXPECT_TRUE(registry.dispatch({Qt::Key_7, "7"}));
    EXPECT_FALSE(registry.dispatch({Qt::Key_A, "a"}));
    registry.removeHook(scanner);
    EXPECT_FALSE(registry.dispatch({Qt::Key_7, "7"}));
    EXPECT_EQ(seen, (QStringList{"scanner:7", "other:7", "scanner:a", "other:a", "other:7"}));
}
