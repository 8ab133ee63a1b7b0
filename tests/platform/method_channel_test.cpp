/*
 * Checks MethodChannel calls. An unserved name throws MethodChannelError with code notImplemented.
 * A served name returns the handler's result or passes on its error code and message, and setting
 * an empty handler unserves the name.
 */
#include <gtest/gtest.h>

#include "platform/method_channel.h"
#include "testlib/test_env.h"

namespace {
// Returns method:args, or throws the busy error for the method named fail.
QCoro::Task<QVariant> echo(const QString& method, const QVariant& args) {
    if (method == "fail") throw MethodChannelError("busy", "Device busy");
    co_return QVariant(method + ":" + args.toString());
}
}  // namespace

TEST(MethodChannel, UnservedChannelAnswersNotImplemented) {
    MethodChannel ch("com.example/none");
    try {
        runTask(ch.invokeMethod("ping"));
        FAIL() << "expected an error";
    } catch (const MethodChannelError& e) {
        EXPECT_EQ(e.code(), "notImplemented");
    }
}

TEST(MethodChannel, ServedChannelRepliesAndPassesErrors) {
    MethodChannel ch("com.example/echo");
    ch.setMethodCallHandler(echo);
    EXPECT_EQ(runTask(ch.invokeMethod("hello", QString("x"))).toString(), "hello:x");
    try {
        runTask(ch.invokeMethod("fail"));
        FAIL() << "expected an error";
    } catch (const MethodChannelError& e) {
        EXPECT_EQ(e.code(), "busy");
        EXPECT_EQ(e.message(), "Device busy");
    }
    ch.setMethodCallHandler({});
    EXPECT_FALSE(MethodChannel::isServed("com.example/echo"));
}
