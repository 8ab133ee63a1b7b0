// A theme switch while the till (with a sale in its cart), a dialog over it, the settings and the
// label designer are open: the shared pieces' pixels are read back in the new theme, and the
// settings are compared with a settings screen built afresh in it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "pos_screen_fixture.h"
#include "providers/devices/label_designer_provider.h"
#include "providers/devices/printer_test_provider.h"
#include "providers/shell/theme_provider.h"
#include "screens/devices/label_designer_screen.h"
#include "screens/till/cart_panel.h"
#include "screens/till/till_top_bar.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_widgets.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

namespace {

// Share of pixels that differ noticeably between two pictures of the same size.
double differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1.0;
    qint64 off = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 || std::abs(qBlue(p) - qBlue(q)) > 24)
                ++off;
        }
    return double(off) / double(a.width() * a.height());
}

QImage shot(QWidget* w) {
    processEvents(5);
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool near(const QColor& got, const QColor& want) {
    return std::abs(got.red() - want.red()) <= 3 && std::abs(got.green() - want.green()) <= 3 &&
           std::abs(got.blue() - want.blue()) <= 3;
}

struct ThemeSwitchTest : PosScreenTest {
    LabelDesignerProvider designer{false, nullptr};
    PrinterTestProvider printer{PrinterTestProvider::Timing{}, false};
    ThemeSwitchTest() { ThemeProvider::instance().setAppTheme(AppTheme::light); }
    ~ThemeSwitchTest() override {
        ThemeProvider::instance().setAppTheme(AppTheme::brilliantDeepOrange);
        InventoryProvider::resetInstanceForTests();
        processEvents();
    }
    std::unique_ptr<SettingsScreen> settings() {
        auto s = std::make_unique<SettingsScreen>();
        s->resize(1280, 800);
        s->show();
        processEvents(10);
        return s;
    }
    std::unique_ptr<LabelDesignerScreen> labelDesigner() {
        auto d = std::make_unique<LabelDesignerScreen>(
            LabelDesignerContext{&designer, &printer, [] { return QStringLiteral("Shop"); }, [] { return true; }});
        d->resize(1280, 800);
        d->show();
        processEvents(10);
        return d;
    }
};

}  // namespace

TEST_F(ThemeSwitchTest, EveryOpenScreenAndDialogFollowsASwitchAtOnce) {
    const qint64 soap = addItem("Soap", 10, 90);
    start();
    // With the scales on, the top bar shows the user and the scales on a panel of their own.
    provider->updateSettings({.isScalesSystemEnabled = true});
    open();
    screen->state()._addToCart(item(soap), 2);
    designer.createNewTemplate();
    auto openSettings = settings();
    auto openDesigner = labelDesigner();
    // A dialog over the till with a main action in it.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    QPushButton* confirm = UiKit::button(QStringLiteral("CONFIRM"), QStringLiteral("primary"), content);
    confirm->setFixedSize(160, 44);
    layout->addWidget(confirm);
    AppDialog* dialog = AppDialog::show(screen, content);
    processEvents(10);
    ASSERT_EQ(openDialogs(), 1);

    for (AppTheme theme : {AppTheme::midnight, AppTheme::brilliantOrange, AppTheme::dark}) {
        const char* name = EnumTraits<AppTheme>::names[size_t(theme)];
        ThemeProvider::instance().setAppTheme(theme);
        processEvents(10);
        const ColourRoles& r = Look::roles();

        // The shared pieces, read back.
        EXPECT_TRUE(near(confirm->grab().toImage().pixelColor(8, 22), r.primary)) << name;
        EXPECT_TRUE(near(dialog->card()->grab().toImage().pixelColor(dialog->card()->width() / 2, 4), r.dialog)) << name;
        auto* card = openSettings->findChild<SettingsCard*>();
        ASSERT_NE(card, nullptr);
        // Grabbed alone, a see-through card keeps its own colour (with its alpha).
        EXPECT_TRUE(near(card->grab().toImage().pixelColor(card->width() / 2, 3), r.card)) << name;

        // The till's cart and its top bar's user panel are cards of the new theme; the cart's
        // title and total read in its text and success colours.
        CartPanel* cartPanel = cart();
        const QImage cartImage = cartPanel->grab().toImage();
        EXPECT_TRUE(near(cartImage.pixelColor(cartPanel->width() / 2, cartPanel->height() / 3), r.dialog)) << name;
        auto* userPanel = screen->topBar()->findChild<QFrame*>(QStringLiteral("tillTopPanel"));
        ASSERT_NE(userPanel, nullptr);
        ASSERT_TRUE(userPanel->isVisible());
        EXPECT_TRUE(near(userPanel->grab().toImage().pixelColor(userPanel->width() / 2, 2), r.dialog)) << name;
        auto* total = cartPanel->findChild<QLabel*>(QStringLiteral("totalPayable"));
        ASSERT_NE(total, nullptr);
        EXPECT_EQ(total->palette().color(QPalette::WindowText).rgb(), r.success.rgb()) << name;
        EXPECT_EQ(cartPanel->findChild<QLabel*>(QStringLiteral("cartTitle"))->palette().color(QPalette::WindowText).rgb(),
                  r.text.rgb())
            << name;
        if (r.dark) {
            const QColor panelColour = userPanel->grab().toImage().pixelColor(userPanel->width() / 2, 2);
            EXPECT_LT(ColourRole::luminance(panelColour), 0.2) << name << ": the user panel stays light";
        }

        // The settings as if they had been opened in this theme.
        auto freshSettings = settings();
        EXPECT_LT(differing(shot(openSettings.get()), shot(freshSettings.get())), 0.01) << "settings, " << name;
        freshSettings.reset();
    }
}
