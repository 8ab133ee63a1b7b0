#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "support/material_colors.h"
#include "testlib/test_env.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/overlay_host.h"
#include "widgets/look.h"

namespace {

struct PageTest : ::testing::Test {
    TestEnv env;
    QWidget page;
    PageTest() {
        page.resize(800, 600);
        page.show();
    }
    AppDialog* dialog() const {
        for (auto* d : page.findChildren<AppDialog*>()) {
            if (d->isVisible()) return d;
        }
        return nullptr;
    }
    QList<AppToast*> toasts() const {
        QList<AppToast*> visible;
        for (auto* t : page.findChildren<AppToast*>()) {
            if (t->isVisible()) visible << t;
        }
        return visible;
    }
};

}  // namespace

TEST(AppAlert, SanitizeMessage) {
    const QString long61 = QString(61, 'a');
    const QString exception80 = "Exception " + QString(70, 'x');
    const std::vector<std::pair<QString, QString>> cases = {
        {"Saved", "Saved"},
        {QString(60, 'a'), QString(60, 'a')},
        {"10048", "10048"},  // short and no exception: unchanged
        {long61, long61.left(57) + "..."},
        {"Exception: Printer offline ", "Printer offline"},
        {"SocketException: connect_error at 192.168.1.5", "Connection failed: Device busy"},
        {"Exception: bind failed 10048", "Connection failed: Device busy"},
        {"Exception: read timeoutreached", "Handshake timed out"},
        {"PlatformException(Timeout, no answer)", "Handshake timed out"},
        {"Exception: write_error on port", "Hardware communication error"},
        {exception80, exception80.left(57) + "..."},
        {"[Receipt Printer] SocketException: Connection refused (OS Error: 111)", "[Receipt Printer] SocketException"},
        {"Scale port closed: " + QString(50, 'z'), "Scale port closed"},
        {"PlatformException: error: Port busy (code 5)\nsecond line", "Port busy"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(AppAlert::_sanitizeMessage(in), out) << in.toStdString();
}

TEST_F(PageTest, ToastColourIconAndDurationFollowTheKind) {
    struct Case {
        ToastOptions options;
        QRgb colour;
        int duration;
    };
    const ColourRoles& r = Look::roles();
    const std::vector<Case> cases = {
        {{}, r.success.rgb(), 800},
        {{.isError = true}, r.danger.rgb(), 1500},
        {{.isError = true, .isSuccess = true}, r.danger.rgb(), 1500},
        {{.isSuccess = false}, r.info.rgb(), 800},
        {{.durationMs = 4000, .isError = true}, r.danger.rgb(), 4000},
    };
    for (const auto& c : cases) {
        AppAlert::showToast(&page, "Exception: Printer offline", c.options);
        processEvents();
        ASSERT_EQ(toasts().size(), 1);
        AppToast* toast = toasts().first();
        EXPECT_EQ(toast->background().rgb(), c.colour);
        EXPECT_EQ(toast->durationMs(), c.duration);
        EXPECT_EQ(toast->message(), "Printer offline");
    }
    // Floats 16 px above the bottom edge, 16 px from each side.
    AppToast* toast = toasts().first();
    EXPECT_EQ(toast->geometry().left(), 16);
    EXPECT_EQ(toast->width(), 800 - 32);
    EXPECT_EQ(toast->geometry().bottom() + 1, 600 - 16);
}

// A marked control (the till's CHECKOUT) is never under a toast: with room beside it the
// toast keeps to the bottom edge and takes the width left or right of it, else it rises above.
TEST_F(PageTest, AToastKeepsClearOfAMarkedControl) {
    struct Case {
        const char* name;
        QRect control;
        QRect toastExpected;  // height taken from the toast itself
    };
    const std::vector<Case> cases = {
        // Side cart's CHECKOUT at the bottom right: the toast keeps to the left of it.
        {"right", {480, 530, 300, 52}, {16, 0, 480 - 16 - 16, 0}},
        // At the bottom left: the toast keeps to the right of it.
        {"left", {20, 530, 300, 52}, {320 + 16, 0, 800 - 16 - 336, 0}},
        // Full width (the bottom cart): the toast floats above it.
        {"full width", {0, 540, 800, 52}, {16, 0, 800 - 32, 0}},
        // Too little room either side: above it.
        {"middle", {200, 530, 400, 52}, {16, 0, 800 - 32, 0}},
        // Far from the bottom edge: nothing changes.
        {"top", {600, 20, 180, 52}, {16, 0, 800 - 32, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* control = new QPushButton("CHECKOUT", &page);
        control->setGeometry(c.control);
        control->show();
        AppToast::keepClear(control);
        AppAlert::showToast(&page, "Added: Milk", {.durationMs = 5000});
        processEvents();
        ASSERT_EQ(toasts().size(), 1);
        const QRect toast = toasts().first()->geometry();
        EXPECT_FALSE(toast.intersects(control->geometry()));
        EXPECT_EQ(toast.left(), c.toastExpected.left());
        EXPECT_EQ(toast.width(), c.toastExpected.width());
        if (c.control.top() > 300 && c.toastExpected.width() == 800 - 32)
            EXPECT_EQ(toast.bottom() + 1, c.control.top() - 16);
        else
            EXPECT_EQ(toast.bottom() + 1, 600 - 16);
        delete control;
    }
    // A hidden marked control takes no room.
    auto* hidden = new QPushButton("CHECKOUT", &page);
    hidden->setGeometry(0, 540, 800, 52);
    AppToast::keepClear(hidden);
    hidden->hide();
    AppAlert::showToast(&page, "Added: Milk");
    processEvents();
    EXPECT_EQ(toasts().first()->geometry().bottom() + 1, 600 - 16);
}

TEST_F(PageTest, ANewToastReplacesTheShownOneWhichDoesNotComeBack) {
    AppAlert::showToast(&page, "First", {.durationMs = 600});
    processEvents();
    ASSERT_EQ(toasts().size(), 1);
    AppAlert::showToast(&page, "Second", {.durationMs = 600});
    processEvents();
    ASSERT_EQ(toasts().size(), 1);
    EXPECT_EQ(toasts().first()->message(), "Second");
    // Waits for the event, not for a time: the first toast's timer must not bring it back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return toasts().isEmpty(); }, 5000));
    processEvents();
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(PageTest, ASuccessToastIsGoneAfterItsDefaultTime) {
    AppAlert::showToast(&page, "Added: Milk");
    processEvents();
    ASSERT_EQ(toasts().size(), 1);
    EXPECT_EQ(toasts().first()->durationMs(), 800);
    // Waits for the event, never for a time: a loaded machine fires timers late.
    EXPECT_TRUE(QTest::qWaitFor([&] { return toasts().isEmpty(); }, 5000));
}

TEST(AppAlert, WithoutAPageNothingIsShown) {
    OverlayHost::setRoot(nullptr);
    EXPECT_NO_FATAL_FAILURE(AppAlert::showToast(nullptr, "Printer error", {.isError = true}));
}

TEST_F(PageTest, SuccessDialogShowsItsFixedTextsAndClosesOnOkOrOutside) {
    AppAlert::_showCustomDialog(&page);
    ASSERT_NE(dialog(), nullptr);
    QStringList texts;
    for (auto* l : dialog()->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("Success"));
    EXPECT_TRUE(texts.contains("Transaction Saved Successfully"));
    dialog()->findChild<QPushButton*>()->click();
    EXPECT_EQ(dialog(), nullptr);

    AppAlert::_showCustomDialog(&page);
    QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(PageTest, AnAwaitedDialogGivesItsResultOrNothingWhenItsPageGoes) {
    auto* button = new QPushButton("Weigh");
    QObject::connect(button, &QPushButton::clicked, button, [button] { AppDialog::of(button)->done(2.5); });
    auto pending = AppDialog::exec(&page, button, {.barrierDismissible = false});
    QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(5, 5));  // not dismissible
    ASSERT_NE(dialog(), nullptr);
    button->click();
    EXPECT_EQ(runTask(std::move(pending)).toDouble(), 2.5);

    auto* other = new QWidget;
    other->resize(400, 300);
    other->show();
    auto orphan = AppDialog::exec(other, new QLabel("Quantity"));
    delete other;
    EXPECT_FALSE(runTask(std::move(orphan)).isValid());
}
