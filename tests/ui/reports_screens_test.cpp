/*
 * Widget tests for the back-office report pages: sales reports, expenses, members, cashiers,
 * suppliers, payment methods, reconciliation and profits, plus their dialogs. ReportScreensTest
 * builds on ProviderTest and installs a RecordingBackOfficePrinting for the test's lifetime, so
 * each print can be read back from its receipts, tables and notes. A typical test seeds rows with
 * db().insert, fixes the clock, calls start() and often loginWith, then builds a tab on *provider
 * and shows it. It then taps at rectangles taken from CardDelegate or SaleCardList. Checks cover
 * the tab's state, its labels, the topmost dialog, visible toasts and stored values. Later tests
 * hold storeFileMutex to keep the worker's reads waiting.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTableView>
#include <QTextCharFormat>
#include <QCalendarWidget>
#include <QStackedWidget>
#include <QTreeView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QStyleOptionComboBox>

#include "platform/share_sheet.h"
#include "providers/backoffice/back_office_printing.h"
#include "providers/shell/virtual_keyboard_provider.h"
#include "providers/store/provider_fixture.h"
#include "screens/reports/cashiers_tab.h"
#include "screens/reports/expenses_tab.h"
#include "screens/reports/members_tab.h"
#include "screens/reports/payment_methods_tab.h"
#include "screens/reports/profits_tab.h"
#include "screens/reports/reconciliation_tab.h"
#include "screens/reports/report_dialogs.h"
#include "screens/reports/report_list.h"
#include "screens/reports/sale_card_list.h"
#include "screens/reports/sales_reports_tab.h"
#include "screens/reports/suppliers_tab.h"
#include "screens/start/home_pages.h"
#include "ui/shown_text.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"
#include "widgets/theme_style.h"
#include "providers/shell/theme_provider.h"

#include <QDir>
#include <mutex>

#include "services/database/store_reader.h"

namespace {

// The recorder is installed in the constructor and cleared in the destructor, so no later test
// prints into this fixture's recorder.
struct ReportScreensTest : ProviderTest {
    std::shared_ptr<RecordingBackOfficePrinting> printing = std::make_shared<RecordingBackOfficePrinting>();
    ReportScreensTest() { BackOfficePrinting::setInstance(printing); }
    ~ReportScreensTest() override { BackOfficePrinting::setInstance(nullptr); }

    // Resizes to 1280 x 800 by default, shows the widget and runs events, so layout is finished
    // before any rectangle is measured.
    template <typename W>
    W* show(W* widget, QSize size = {1280, 800}) {
        widget->resize(size);
        widget->show();
        processEvents(10);
        return widget;
    }
    // Toasts are searched over the whole window, not just the widget. Only visible toasts count,
    // so ones already hidden are skipped.
    static QStringList toasts(QWidget* w) {
        QStringList out;
        for (auto* t : w->window()->findChildren<AppToast*>())
            if (t->isVisible()) out << t->message();
        return out;
    }
    // Returns the last visible AppDialog in findChildren order, or nullptr when none is shown.
    // Tests use nullptr as the sign that a dialog has closed.
    static AppDialog* dialog(QWidget* w) {
        AppDialog* last = nullptr;
        for (auto* d : w->window()->findChildren<AppDialog*>())
            if (d->isVisible()) last = d;
        return last;
    }
    // Found by object name. Returns nullptr for a dialog that has no button with that name.
    static QPushButton* mainButton(AppDialog* d) { return d->findChild<QPushButton*>(QStringLiteral("mainButton")); }
    // Whether the widget lies wholly on the dialog's card, where it can be seen and tapped.
    static bool onCard(AppDialog* d, const QWidget* w) {
        // Maps the widget's top-left corner into the card's coordinates, then checks that the
        // whole rectangle fits.
        return d->card()->rect().contains(QRect(w->mapTo(d->card(), QPoint(0, 0)), w->size()));
    }
    // Taps action i of a card row where it is drawn.
    static void tapAction(QAbstractItemView* view, const QModelIndex& index, int i, int n) {
        // The action's rectangle comes from the row's visual rectangle, action index i and count
        // n. On a sale, for example, VOID is i = 1 of n = 2, after PRINT. The click goes to its
        // centre.
        const QRect row = view->visualRect(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CardDelegate::actionRect(row, i, n).center());
        processEvents(10);
    }
    // Every seeded sale is paid in Cash. The voided flag is stored as 1 or 0, and the time is an
    // ISO string that the clock set in each test is compared against.
    void addSale(qint64 id, const char* when, double total, bool voided = false) {
        db().insert("sales", Json{{"id", id}, {"dateTime", when}, {"total", total}, {"paymentMode", "Cash"},
                                  {"isVoided", voided ? 1 : 0}});
    }
    void loginWith(CashierRole role, const QString& permissions) {
        // The static counter gives each login a new PIN (6100, 6101, ...) for the whole test
        // program, so no two inserted cashiers clash. reload() makes the new row visible before
        // login. An ASSERT failing here returns only from this helper.
        static int next = 0;
        const QString pin = QString::number(6100 + next++);
        db().insert("cashiers", Json{{"name", str("User " + pin)}, {"pin", str(pin)}, {"role", enumIndex(role)},
                                     {"permissions", str(permissions)}, {"isSynced", 1}});
        reload();
        ASSERT_TRUE(provider->login(pin));
    }
};

}  // namespace

// The VIEW and VOID buttons of a card sit inside the card, clear of its edge.
TEST(CardDelegateTest, ActionButtonsStayInsideTheCard) {
    // The card is taken as a 600-px row inset by 12 px on each side and 3 px at top and bottom.
    // Each button must also stay 8 px clear of the card's left and right edges, for every index of
    // one, two and three actions.
    const QRect row(0, 0, 600, CardDelegate::kRowHeight);
    const QRect card = row.adjusted(12, 3, -12, -3);
    for (int n = 1; n <= 3; ++n) {
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(std::to_string(i) + " of " + std::to_string(n));
            const QRect b = CardDelegate::actionRect(row, i, n);
            EXPECT_TRUE(card.adjusted(8, 0, -8, 0).contains(b)) << b.left() << ".." << b.right();
        }
    }
}

TEST_F(ReportScreensTest, EveryReportPageIsAvailableFromTheHomeScreen) {
    start();
    for (const char* id : {"suppliers", "sales_reports", "expenses", "members", "cashiers", "payment_methods",
                           "reconciliation", "profits"})
        EXPECT_TRUE(HomePages::isAvailable(QString::fromLatin1(id))) << id;
}

// ---- Sales reports ----

TEST_F(ReportScreensTest, ASaleCanBeVoidedOnlyWithTheRight) {
    // The clock is fixed to that evening, so both sales fall in today's period. Sale 2, at 10:00,
    // is the voided one.
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    addSale(1, "2024-05-13T09:00:00.000", 100);
    addSale(2, "2024-05-13T10:00:00.000", 50, true);
    start();
    struct Case {
        CashierRole role;
        const char* permissions;
        // The expected actions of the sale that is not voided. A regular cashier gets VOID only
        // with can_void_sale, while a manager gets it with no permissions listed.
        QStringList actions;
    } cases[] = {{CashierRole::regular, "sales_reports", {"PRINT"}},
                 {CashierRole::regular, "sales_reports,can_void_sale", {"PRINT", "VOID"}},
                 {CashierRole::manager, "", {"PRINT", "VOID"}}};
    for (const auto& c : cases) {
        // Each case logs in a new cashier and builds a new tab, so the actions shown follow that
        // login.
        loginWith(c.role, c.permissions);
        SalesReportsTab tab(*provider);
        show(&tab);
        tab.typeButton(SalesReportType::detailed)->click();
        ASSERT_EQ(tab.state().sales().size(), 2);
        EXPECT_EQ(tab.saleActions(1), c.actions) << c.permissions;
        // Index 0 is sale 2 (10:00, voided), so the later sale comes first. A voided sale offers
        // no actions, only its badge.
        EXPECT_TRUE(tab.saleActions(0).isEmpty());
        EXPECT_EQ(tab.saleList()->cards()->card(0).badge, "VOIDED");
        EXPECT_TRUE(tab.saleList()->cards()->card(1).badge.isEmpty());
    }
}

// The choice of view is a column of cards, each with its icon, title and subtitle, taking a tap
// anywhere on it: the plain two-line rows looked unlike every other page of the back office.
TEST_F(ReportScreensTest, TheReportTypesAreCardsWithAnIconATitleAndASubtitle) {
    start();
    SalesReportsTab tab(*provider);
    show(&tab);
    const struct {
        SalesReportType type;
        const char* title;
        const char* subtitle;
    } cases[] = {{SalesReportType::detailed, "DETAILED REPORT", "Complete list of all transactions"},
                 {SalesReportType::dailySummary, "DAILY SUMMARY", "Daily totals for this week"},
                 {SalesReportType::weeklySummary, "WEEKLY SUMMARY", "Weekly totals for this month"},
                 {SalesReportType::productSales, "PRODUCT SALES", "Sales performance by item"},
                 {SalesReportType::cashierSummary, "CASHIER SUMMARY", "Sales performance by cashier"}};
    // Pixmap cache keys. Five different keys mean five different pixmaps.
    QSet<qint64> icons;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QPushButton* card = tab.typeButton(c.type);
        ASSERT_NE(card, nullptr);
        auto* title = card->findChild<QLabel*>(QStringLiteral("tileTitle"));
        auto* subtitle = card->findChild<QLabel*>(QStringLiteral("tileSubtitle"));
        auto* icon = card->findChild<QLabel*>(QStringLiteral("tileIcon"));
        ASSERT_TRUE(title && subtitle && icon);
        EXPECT_EQ(title->text(), c.title);
        EXPECT_EQ(subtitle->text(), c.subtitle);
        // The card's own button text must be empty, because the title and subtitle are child
        // labels.
        EXPECT_TRUE(card->text().isEmpty()) << "the title is drawn twice";
        ASSERT_FALSE(icon->pixmap().isNull());
        icons.insert(icon->pixmap().cacheKey());
        // Both lines whole, on the card.
        for (QLabel* line : {title, subtitle}) {
            // Each line must be at least as tall as its size hint, so no glyph is clipped, and
            // must lie wholly within the card.
            EXPECT_GE(line->height(), line->sizeHint().height());
            EXPECT_TRUE(card->rect().contains(QRect(line->mapTo(card, QPoint(0, 0)), line->size())));
        }
        EXPECT_GE(card->height(), icon->height());
    }
    EXPECT_EQ(icons.size(), 5) << "each view has its own icon";

    // A tap on the subtitle (where a finger lands as often as on the title) chooses the view.
    QLabel* subtitle = tab.typeButton(SalesReportType::weeklySummary)->findChild<QLabel*>(QStringLiteral("tileSubtitle"));
    // The click goes to the window handle at the subtitle's centre, so it reaches whichever widget
    // is on top there, as a finger would. It is not sent straight to the label.
    QTest::mouseClick(tab.window()->windowHandle(), Qt::LeftButton, {}, subtitle->mapTo(tab.window(), subtitle->rect().center()));
    processEvents(10);
    ASSERT_TRUE(tab.state().type().has_value());
    EXPECT_EQ(*tab.state().type(), SalesReportType::weeklySummary);
}

// "VOIDED" is a state of the sale, so it is drawn as a filled badge that takes no tap of its own:
// drawn outlined like the PRINT and VOID buttons of the other sales, shopkeepers tried to tap it.
TEST_F(ReportScreensTest, AVoidedSaleCarriesABadgeNotAButton) {
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    addSale(1, "2024-05-13T09:00:00.000", 100, true);
    start();
    loginWith(CashierRole::admin, "");
    SalesReportsTab tab(*provider);
    show(&tab);
    tab.typeButton(SalesReportType::detailed)->click();
    processEvents(10);
    SaleCardList* list = tab.saleList();
    ASSERT_EQ(list->cards()->sales(), 1);
    const CardRow card = list->cards()->card(0);
    ASSERT_EQ(card.badge, "VOIDED");
    const QRect row = list->visualRect(list->model()->index(0, 0));
    // The badge's rectangle comes from the same card rectangle, row and font that the list draws
    // with. It must fit inside the card.
    const QRect badge = CardDelegate::badgeRect(list->cardRect(0), card, list->font());
    ASSERT_TRUE(list->cardRect(0).contains(badge));

    // Filled: the pill's inside, left of its text, is not the card behind it.
    const QImage shot = list->viewport()->grab().toImage();
    // A point 6 px inside the pill's left edge at mid-height is compared with a point 40 px right
    // and 8 px down in the row, which is card background. A different pixel means the pill is
    // filled.
    EXPECT_NE(shot.pixel(badge.left() + 6, badge.center().y()), shot.pixel(row.left() + 40, row.top() + 8));

    // A tap on it opens the sale like a tap anywhere else on the card.
    QSignalSpy actions(list, &SaleCardList::actionClicked);
    QSignalSpy cardTaps(list, &SaleCardList::cardClicked);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, badge.center());
    processEvents(10);
    EXPECT_EQ(actions.count(), 0);
    EXPECT_EQ(cardTaps.count(), 1);
}

// The mode filter first shows once a summary was opened before: it still fits "All Modes" and the
// longest method's name, not the empty box it was when first laid out.
TEST_F(ReportScreensTest, TheModeFilterFitsItsNamesWhateverViewCameFirst) {
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    addSale(1, "2024-05-13T09:00:00.000", 100);
    start();
    SalesReportsTab tab(*provider);
    show(&tab, {1920, 1080});
    // A summary is opened first, then the type is cleared and the tab refreshed to return to the
    // choice. The detailed view, and with it the mode filter, is therefore shown second.
    tab.typeButton(SalesReportType::dailySummary)->click();
    processEvents(10);
    tab.state().clearType();
    tab.refresh();
    tab.typeButton(SalesReportType::detailed)->click();
    processEvents(10);
    QComboBox* box = tab.modeBox();
    ASSERT_TRUE(box->isVisible());
    QStyleOptionComboBox option;
    option.initFrom(box);
    // The edit-field subrectangle of a non-editable box is the room the style leaves for the
    // current item's text. Each item's width in the box's font must fit into it.
    option.editable = false;
    const QRect text = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    for (int i = 0; i < box->count(); ++i)
        EXPECT_GE(text.width(), box->fontMetrics().horizontalAdvance(box->itemText(i))) << box->itemText(i).toStdString();
}

// The detailed view's tool row is tapped with a finger, as the other report pages' headers are:
// its mode filter was 26 px beside a 36 px date button, its text buttons 30 px.
TEST_F(ReportScreensTest, TheDetailedViewsToolRowIsAFingerHigh) {
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    addSale(1, "2024-05-13T09:00:00.000", 100);
    start();
    SalesReportsTab tab(*provider);
    show(&tab, {1280, 800});
    tab.typeButton(SalesReportType::detailed)->click();
    processEvents(10);
    QComboBox* mode = tab.modeBox();
    ASSERT_TRUE(mode->isVisible());
    int checked = 0;
    // The row's controls with a text: those of the view beside the mode filter.
    for (QWidget* w : mode->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* b = qobject_cast<QPushButton*>(w);
        if (w != mode && (!b || b->text().isEmpty())) continue;
        if (!w->isVisible() || w->y() > mode->y() + mode->height()) continue;
        ++checked;
        EXPECT_GE(w->height(), Look::kFingerHeight) << w->metaObject()->className() << " " << (b ? str(b->text()) : "");
    }
    // At least five controls must be found, so the loop cannot pass by matching nothing.
    EXPECT_GE(checked, 5);
}

TEST_F(ReportScreensTest, VoidingFromTheDialogRecordsTheTypedReasonAndReloads) {
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    addSale(1, "2024-05-13T09:00:00.000", 100);
    start();
    loginWith(CashierRole::admin, "");
    SalesReportsTab tab(*provider);
    show(&tab);
    tab.typeButton(SalesReportType::detailed)->click();
    // For an admin the sale has PRINT and VOID, so action 1 of 2 opens the void dialog.
    tapAction(tab.saleList(), tab.saleList()->model()->index(0, 0), 1, 2);
    AppDialog* d = dialog(&tab);
    ASSERT_NE(d, nullptr);
    auto* reasons = d->findChild<QComboBox*>(QStringLiteral("voidReason"));
    auto* other = d->findChild<QLineEdit*>(QStringLiteral("otherReason"));
    // The free-text reason appears only once "Other" is chosen.
    EXPECT_FALSE(other->isVisible());
    reasons->setCurrentText(QStringLiteral("Other"));
    EXPECT_TRUE(other->isVisible());
    other->setText(QStringLiteral("Till jammed"));
    mainButton(d)->click();
    processEvents(20);
    // The typed text is stored as the reason. After the reload the only sale is voided, so the
    // revenue drops from 100 to 0.
    EXPECT_EQ(value("SELECT voidReason FROM sales WHERE id = 1"), "Till jammed");
    ASSERT_EQ(tab.state().sales().size(), 1);
    EXPECT_TRUE(tab.state().sales().first().isVoided);
    EXPECT_EQ(tab.revenueLabel()->text(), "Total Revenue: KSh 0");
}

TEST_F(ReportScreensTest, ReprintNeedsAConnectedPrinter) {
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    addSale(1, "2024-05-13T09:00:00.000", 100);
    start();
    SalesReportsTab tab(*provider);
    show(&tab);
    tab.typeButton(SalesReportType::detailed)->click();
    printing->connected = false;
    // With no login beyond start(), the sale shows only PRINT, so action 0 of 1 is the reprint.
    tapAction(tab.saleList(), tab.saleList()->model()->index(0, 0), 0, 1);
    EXPECT_TRUE(printing->receipts.empty());
    EXPECT_TRUE(toasts(&tab).contains("Printer not connected"));
    // The summary print is refused in the same way and records no table.
    tab.printSummary();
    EXPECT_TRUE(printing->tables.empty());
    printing->connected = true;
    tapAction(tab.saleList(), tab.saleList()->model()->index(0, 0), 0, 1);
    ASSERT_EQ(printing->receipts.size(), 1u);
    // Once the printer is connected, the same tap records one receipt, marked as a reprint.
    EXPECT_TRUE(printing->receipts[0].isReprint);
}

TEST_F(ReportScreensTest, OpeningASaleCardShowsItsLinesAndPayments) {
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    addSale(1, "2024-05-13T09:00:00.000", 250);
    // 300 received for a 250 sale, so the open card shows both Cash Received and Change.
    db().execute("UPDATE sales SET cashReceived = 300 WHERE id = 1");
    db().insert("sale_items", Json{{"saleId", 1}, {"itemName", "Soda"}, {"qty", 2.0}, {"price", 125.0}, {"total", 250.0}});
    start();
    SalesReportsTab tab(*provider);
    show(&tab);
    tab.typeButton(SalesReportType::detailed)->click();
    SaleCardList* list = tab.saleList();
    const QRect closed = list->visualRect(list->model()->index(0, 0));
    EXPECT_EQ(closed.height(), CardDelegate::rowHeight(false, true));
    // A tap 40 px right and 20 px down from the card's corner lands on the card body, away from
    // its actions, and opens the sale.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, closed.topLeft() + QPoint(40, 20));
    processEvents(10);
    ASSERT_TRUE(list->cards()->isOpen(0));
    QStringList rows;
    for (const CardRow& line : list->cards()->lines(0)) rows << line.title;
    EXPECT_EQ(rows, (QStringList{"Device: Unknown", "Soda   2 x 125.0", "PAYMENT DETAILS", "Cash", "Cash Received", "Change"}));
    // The open sale's lines are short rows under its card, indented; a tap on them closes nothing.
    EXPECT_EQ(list->cardRect(0), closed);
    const QRect change = list->lineRect(0, 5);
    EXPECT_EQ(change, QRect(SaleCardList::kLineIndent, closed.bottom() + 1 + 5 * CardDelegate::rowHeight(true, false),
                            closed.width() - SaleCardList::kLineIndent, CardDelegate::rowHeight(true, false)));
    // The row's visual rectangle grows to take in its lines, so it ends where the last line ends.
    EXPECT_EQ(list->visualRect(list->model()->index(0, 0)).bottom(), change.bottom());
    // A tap on a line leaves the sale open. A second tap on the card closes it and gives back the
    // closed height.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, change.center());
    processEvents(10);
    ASSERT_TRUE(list->cards()->isOpen(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, closed.topLeft() + QPoint(40, 20));
    processEvents(10);
    ASSERT_FALSE(list->cards()->isOpen(0));
    EXPECT_EQ(list->visualRect(list->model()->index(0, 0)), closed);
}

namespace {

// Passes a view's measuring and painting on to its own delegate, counting the rows measured.
struct CountingDelegate : QStyledItemDelegate {
    // Not owned: the list's own delegate keeps its parent. measured is mutable because sizeHint is
    // const.
    QAbstractItemDelegate* inner;
    mutable int measured = 0;
    explicit CountingDelegate(QAbstractItemDelegate* d) : inner(d) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++measured;
        return inner->sizeHint(option, index);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        inner->paint(p, option, index);
    }
};

}  // namespace

// Deep in a long report with a sale open, a further page measures only its own cards and leaves
// the list where it was; opening a sale moves only the cards below it; taps find the card drawn.
TEST_F(ReportScreensTest, AFurtherPageOfSalesKeepsThePlaceAndMeasuresOnlyItsCards) {
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    // Seven pages of sales. Sale i is at 8 + i / 60 hours and i % 60 minutes, with a total of 10 ×
    // i. For example, i = 75 is at 09:15 and totals 750.
    const int total = 7 * SalesReportState::kPageSize;
    for (int i = 1; i <= total; ++i)
        addSale(i, qPrintable(QStringLiteral("2024-05-13T%1:%2:00.000").arg(8 + i / 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0'))),
                10.0 * i);
    // Only the newest sale, id total, has an item line. Shown first, it is the one toggleSale(0)
    // opens.
    db().insert("sale_items", Json{{"saleId", total}, {"itemName", "Soda"}, {"qty", 2.0}, {"price", 125.0}, {"total", 250.0}});
    start();
    SalesReportsTab tab(*provider);
    show(&tab);
    tab.typeButton(SalesReportType::detailed)->click();
    SaleCardList* list = tab.saleList();
    auto* counting = new CountingDelegate(list->itemDelegate());
    // The list becomes the parent, so it deletes the counting delegate with itself.
    counting->setParent(list);
    list->setItemDelegate(counting);
    tab.toggleSale(0);
    processEvents(10);
    ASSERT_TRUE(list->cards()->isOpen(0));
    QScrollBar* bar = list->verticalScrollBar();
    // Each scroll to the bottom asks for the next page. This stops one page short of the end, so
    // one more page remains to load.
    while (tab.state().sales().size() < total - SalesReportState::kPageSize) {
        bar->setValue(bar->maximum());
        processEvents(5);
    }
    // Far down, short of the end: the next page comes as the end nears.
    const qsizetype loaded = tab.state().sales().size();
    // 250 px above the end loads nothing yet, which sets the starting place. Then 150 px above the
    // end must bring exactly one page.
    bar->setValue(bar->maximum() - 250);
    processEvents(10);
    const int place = bar->value();
    const QModelIndex shown = list->indexAt(QPoint(100, 5));
    const QRect shownAt = list->visualRect(shown);
    counting->measured = 0;
    const int scrolledTo = bar->maximum() - 150;
    bar->setValue(scrolledTo);
    processEvents(20);
    ASSERT_EQ(tab.state().sales().size(), loaded + SalesReportState::kPageSize);
    // Only the new page's cards, at most two pages' worth, may be measured, not every row already
    // loaded.
    EXPECT_LE(counting->measured, 2 * SalesReportState::kPageSize);
    EXPECT_EQ(bar->value(), scrolledTo);
    // The card that was at the top moves up by exactly the distance scrolled, so the loaded page
    // does not shift what was on screen.
    EXPECT_EQ(list->visualRect(shown).top(), shownAt.top() - (scrolledTo - place));

    // Every point of the view lies in the card drawn there.
    for (int y = 0; y < list->viewport()->height(); y += 7) {
        const QModelIndex at = list->indexAt(QPoint(100, y));
        ASSERT_TRUE(at.isValid()) << y;
        EXPECT_TRUE(list->visualRect(at).contains(QPoint(100, y))) << y;
    }

    // The last sale opened: the cards above stay, the loading row below moves by its lines.
    while (tab.state().hasMore()) {
        bar->setValue(bar->maximum());
        processEvents(5);
    }
    ASSERT_EQ(tab.state().sales().size(), total);
    // The last row is sale id 1, the oldest, which has no item line.
    const int last = total - 1;
    bar->setValue(bar->maximum());
    processEvents(10);
    const QRect before = list->visualRect(list->model()->index(last - 1, 0));
    const QRect lastAt = list->visualRect(list->model()->index(last, 0));
    const int maximum = bar->maximum();
    counting->measured = 0;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, lastAt.topLeft() + QPoint(40, 20));
    processEvents(10);
    ASSERT_TRUE(list->cards()->isOpen(last));
    // Opening it may measure at most two rows. The scroll range grows by three line heights, the
    // card above stays where it was, and row 0's top still sits at minus the scroll value.
    EXPECT_LE(counting->measured, 2);
    const int lines = int(list->cards()->lines(last).size());
    EXPECT_EQ(lines, 3);  // the device, the heading and the payment: the oldest sale has no lines
    EXPECT_EQ(bar->maximum(), maximum + lines * CardDelegate::rowHeight(true, false));
    EXPECT_EQ(list->visualRect(list->model()->index(last - 1, 0)), before);
    EXPECT_EQ(list->visualRect(list->model()->index(last, 0)).height(),
              CardDelegate::rowHeight(false, true) + lines * CardDelegate::rowHeight(true, false));
    EXPECT_EQ(list->visualRect(list->model()->index(0, 0)).top(), -bar->value());

    // Another period is a new list, shown from its top.
    tab.state().setPeriod(QDate(2024, 5, 13), QDate(2024, 5, 13));
    tab.refresh();
    processEvents(10);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(list->indexAt(QPoint(100, 5)).row(), 0);
}

// ---- Periods ----

// The day picker (a supply day, a reconciliation day) has days a finger high: the platform's
// calendar rows are some 18 px.
TEST_F(ReportScreensTest, TheDayPickersDaysAreAFingerHigh) {
    start();
    ExpensesTab tab(*provider);
    show(&tab);
    // Opened from the expenses tab. The dialog is read through dialog() while the returned value
    // is held.
    auto picking = ReportDialogs::pickDay(&tab, QDate(2020, 1, 1), QDate(2024, 5, 31), QDate(2024, 5, 15));
    processEvents(10);
    AppDialog* d = dialog(&tab);
    ASSERT_NE(d, nullptr);
    auto* calendar = d->findChild<QCalendarWidget*>();
    ASSERT_NE(calendar, nullptr);
    // The day table inside QCalendarWidget, found by the object name Qt gives it. Each of its rows
    // must be at least 36 px high.
    auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    EXPECT_TRUE(onCard(d, days));
    for (int row = 0; row < days->model()->rowCount(); ++row)
        EXPECT_GE(days->visualRect(days->model()->index(row, 0)).height(), 36) << "row " << row;
    d->done();
    processEvents(10);

    // Opened on today with today the last day allowed, as the reconciliation's: tomorrow is in
    // the disabled ink from the start.
    const QDate today = QDate::currentDate();
    auto onToday = ReportDialogs::pickDay(&tab, QDate(2020, 1, 1), today, today);
    processEvents(10);
    d = dialog(&tab);
    ASSERT_NE(d, nullptr);
    calendar = d->findChild<QCalendarWidget*>();
    ASSERT_NE(calendar, nullptr);
    // Tomorrow's text must already use the onDisabled colour, and today's background must use
    // primary.
    EXPECT_EQ(calendar->dateTextFormat(today.addDays(1)).foreground().color().rgb(), Look::roles().onDisabled.rgb());
    EXPECT_EQ(calendar->dateTextFormat(today).background().color().rgb(), Look::roles().primary.rgb());
    d->done();
    processEvents(10);
}

// ---- Expenses ----

TEST_F(ReportScreensTest, AVoidNeedsAReasonAndTheTotalStaysThePeriods) {
    const DateTime now = *DateTime::parse("2024-05-13T18:00:00");
    env.clock().set(now);
    // The rent of 1 May lies outside today's period, so the opening total is only the fuel's 250.
    db().insert("expenses", Json{{"description", "Old rent"}, {"amount", 1000.0}, {"paymentMode", "Cash"},
                                 {"dateTime", "2024-05-01T10:00:00.000"}, {"isVoided", 0}});
    db().insert("expenses", Json{{"description", "Fuel"}, {"amount", 250.0}, {"paymentMode", "Cash"},
                                 {"dateTime", "2024-05-13T10:00:00.000"}, {"isVoided", 0}});
    start();
    loginWith(CashierRole::regular, "expenses");
    ExpensesTab tab(*provider);
    show(&tab);
    EXPECT_EQ(tab.totalLabel()->text(), "KSh 250");
    // The expense row has one action, the void, at index 0 of 1.
    tapAction(tab.list(), tab.list()->model()->index(0, 0), 0, 1);
    AppDialog* d = dialog(&tab);
    ASSERT_NE(d, nullptr);
    mainButton(d)->click();
    processEvents(10);
    // With no reason typed, the confirm is refused with a toast and the dialog stays open.
    EXPECT_TRUE(toasts(&tab).contains("Please provide a reason"));
    EXPECT_TRUE(d->isVisible());
    d->findChild<QLineEdit*>(QStringLiteral("voidReason"))->setText(QStringLiteral("Typo"));
    mainButton(d)->click();
    // The void's full reloads keep the page's period: the old rent never shows.
    ASSERT_TRUE(waitFor([&] { return cloud->fullSyncs > 0; }));
    processEvents(20);
    EXPECT_EQ(tab.totalLabel()->text(), "KSh 0");
    EXPECT_EQ(provider->expenses().size(), 1);
    EXPECT_TRUE(provider->expenses().first().isVoided);
}

// ---- Members ----

TEST_F(ReportScreensTest, RepaymentIsOfferedOnlyToMembersWhoOwe) {
    db().insert("members", Json{{"name", "Ann"}, {"phone", "0711000001"}, {"credit", 0.0}});
    db().insert("members", Json{{"name", "Ben"}, {"phone", "0711000002"}, {"credit", 875.6}});
    db().insert("member_transactions", Json{{"memberPhone", "0711000002"}, {"type", 0}, {"amount", 875.6},
                                            {"dateTime", "2024-03-01T10:00:00.000"}});
    start();
    loginWith(CashierRole::regular, "members");
    MembersTab tab(*provider);
    show(&tab);
    ASSERT_EQ(provider->members().size(), 2);
    EXPECT_EQ(tab.memberActions(0), (QStringList{"EDIT", "VIEW"}));
    // Ann owes nothing, so she gets no PAY. Ben, who owes 875.6, gets EDIT, PAY and VIEW.
    EXPECT_EQ(tab.memberActions(1), (QStringList{"EDIT", "PAY", "VIEW"}));
    // The list's total shows 875.6 as 876.
    EXPECT_EQ(tab.creditLabel()->text(), "KSh 876");

    tab.openStatement(provider->members()[0]);
    AppDialog* d = dialog(&tab);
    ASSERT_NE(d, nullptr);
    // A statement for a member who owes nothing still shows the repayment button, but disabled.
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("recordRepayment"))->isEnabled());
    EXPECT_TRUE(buttonShowing(d, "RECORD REPAYMENT"));
    d->done();
    processEvents(10);
    // The statement takes most of the page's height, its button at its foot still on the card.
    tab.openStatement(provider->members()[1]);
    d = dialog(&tab);
    ASSERT_NE(d, nullptr);
    processEvents(10);
    EXPECT_TRUE(d->findChild<QPushButton*>(QStringLiteral("recordRepayment"))->isEnabled());
    EXPECT_TRUE(onCard(d, d->findChild<QPushButton*>(QStringLiteral("recordRepayment"))))
        << "a card " << d->card()->height() << " high";
    d->done();
    processEvents(10);

    tab.openRepayment(provider->members()[1]);
    d = dialog(&tab);
    ASSERT_NE(d, nullptr);
    // The debt is shown to the cent, while the amount field starts at the rounded 876.
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("totalDebt"))->text(), "Total Debt: KSh 875.60");
    ASSERT_NE(d->findChild<AppTextField*>(), nullptr);
    EXPECT_EQ(d->findChild<AppTextField*>()->text(), "876");
    d->findChild<AppTextField*>()->controller()->setText("500");
    mainButton(d)->click();
    // The balance column (the list and its total) and the ledger (a member read by phone) agree.
    ASSERT_TRUE(waitFor([&] { return tab.creditLabel()->text() == "KSh 376"; }));
    EXPECT_NEAR(provider->members()[1].credit, 375.6, 1e-9);
    EXPECT_NEAR(provider->findMemberByPhone("0711000002")->credit, 375.6, 1e-9);
    // Type 1 is the repayment just made; the seeded transaction is type 0.
    EXPECT_EQ(value("SELECT paymentMethod FROM member_transactions WHERE type = 1"), "Cash");
}

// The statement shows its member as the list does: the letter in a ring of the member's status
// colour, not a bare letter.
TEST_F(ReportScreensTest, TheStatementsAvatarIsRingedInTheMembersStatus) {
    // The three members: Achieng's credit equals her limit, Ben owes 200 with no limit set, and
    // the third has no name and no credit.
    db().insert("members", Json{{"name", "achieng"}, {"phone", "0711000001"}, {"credit", 1500.0}, {"creditLimit", 1500.0}});
    db().insert("members", Json{{"name", "Ben"}, {"phone", "0711000002"}, {"credit", 200.0}});
    db().insert("members", Json{{"name", ""}, {"phone", "0711000003"}});
    start();
    MembersTab tab(*provider);
    show(&tab);
    ASSERT_EQ(provider->members().size(), 3);
    const struct {
        const char* phone;
        const char* letter;
        // A pointer to a ColourRoles member, so one table both checks avatar->ring() and reads the
        // actual colour from Look::roles().
        QColor ColourRoles::*ring;
    } cases[] = {{"0711000001", "A", &ColourRoles::danger},
                 {"0711000002", "B", &ColourRoles::warning},
                 {"0711000003", "?", &ColourRoles::success}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phone);
        const auto member = std::find_if(provider->members().begin(), provider->members().end(),
                                         [&](const Member& m) { return m.phone == c.phone; });
        ASSERT_NE(member, provider->members().end());
        tab.openStatement(*member);
        AppDialog* d = dialog(&tab);
        ASSERT_NE(d, nullptr);
        processEvents(10);
        auto* avatar = d->findChild<RingAvatar*>(QStringLiteral("statementAvatar"));
        ASSERT_NE(avatar, nullptr);
        EXPECT_EQ(avatar->letter(), c.letter);
        EXPECT_EQ(avatar->ring(), c.ring);
        // The ring is drawn in that colour across the top of the disc.
        const QImage shot = avatar->grab().toImage();
        const QColor want = Look::roles().*c.ring;
        int nearest = 1000;
        // Samples the top 8 pixel rows at the disc's horizontal centre. The closest sample's RGB
        // distance to the role colour, summed over channels, must be at most 24.
        for (int y = 0; y < 8; ++y) {
            const QColor at = shot.pixelColor(shot.width() / 2, y);
            nearest = std::min(nearest, std::abs(at.red() - want.red()) + std::abs(at.green() - want.green()) +
                                            std::abs(at.blue() - want.blue()));
        }
        EXPECT_LE(nearest, 24) << want.name().toStdString();
        d->done();
        processEvents(10);
    }
}

// An order on the statement opens and closes with one tap on it, as a card does, not only by its small arrow.
TEST_F(ReportScreensTest, ATapOnAnOrderOfTheStatementOpensItsLines) {
    db().insert("members", Json{{"name", "Ben"}, {"phone", "0711000002"}, {"credit", 250.0}});
    addSale(1, "2024-05-13T09:00:00.000", 250);
    db().execute("UPDATE sales SET memberPhone = '0711000002', paymentMode = 'Member' WHERE id = 1");
    db().insert("sale_items", Json{{"saleId", 1}, {"itemName", "Soda"}, {"qty", 2.0}, {"price", 125.0}, {"total", 250.0}});
    start();
    MembersTab tab(*provider);
    show(&tab);
    ASSERT_EQ(provider->members().size(), 1);
    tab.openStatement(provider->members()[0]);
    AppDialog* d = dialog(&tab);
    ASSERT_NE(d, nullptr);
    auto* orders = d->findChild<QTreeView*>(QStringLiteral("orderTree"));
    ASSERT_NE(orders, nullptr);
    // The order tree sits in a stacked widget, so the test switches to it directly.
    static_cast<QStackedWidget*>(orders->parentWidget())->setCurrentWidget(orders);
    processEvents(10);
    const QModelIndex order = orders->model()->index(0, 0);
    ASSERT_EQ(orders->model()->rowCount(order), 1);
    // The order's centre is its title. One tap opens its single line and a second tap closes it.
    const QPoint onTitle = orders->visualRect(order).center();
    QTest::mouseClick(orders->viewport(), Qt::LeftButton, {}, onTitle);
    processEvents(10);
    EXPECT_TRUE(orders->isExpanded(order));
    QTest::mouseClick(orders->viewport(), Qt::LeftButton, {}, onTitle);
    processEvents(10);
    EXPECT_FALSE(orders->isExpanded(order));
    // Its arrow still opens it once, not open and shut again.
    const QRect title = orders->visualRect(order);
    // Half an indentation left of the title is where the branch arrow is drawn. A tap there must
    // leave the order open, not open it and close it again.
    QTest::mouseClick(orders->viewport(), Qt::LeftButton, {},
                      QPoint(title.left() - orders->indentation() / 2, title.center().y()));
    processEvents(10);
    EXPECT_TRUE(orders->isExpanded(order));
    d->done();
}

TEST_F(ReportScreensTest, ARefusedMemberSaveKeepsTheFormOpenWithTheReason) {
    db().insert("members", Json{{"name", "Ann"}, {"phone", "0711000001"}});
    start();
    MembersTab tab(*provider);
    show(&tab);
    tab.openForm(std::nullopt);
    AppDialog* d = dialog(&tab);
    ASSERT_NE(d, nullptr);
    auto fields = d->findChildren<AppTextField*>();
    fields[0]->controller()->setText("Bob");
    // Ann already has this phone number. The save is refused with a toast naming her, and the form
    // stays open.
    fields[1]->controller()->setText("0711000001");
    mainButton(d)->click();
    ASSERT_TRUE(waitFor([&] { return !toasts(&tab).isEmpty(); }));
    EXPECT_EQ(toasts(&tab).last(), "A customer with the phone number 0711000001 is already registered as Ann.");
    EXPECT_TRUE(d->isVisible());
}

// The credit limit opens with a figure: "5000" and a tap then 8000 made 50008000, a limit of
// fifty million. Tapped, the field's figure goes at the first key; what is no figure is refused.
TEST_F(ReportScreensTest, TheCreditLimitTypedReplacesTheOneTheFormOpensWith) {
    db().insert("members", Json{{"name", "Ann"}, {"phone", "0711000001"}, {"creditLimit", 5000.0}});
    start();
    loginWith(CashierRole::regular, "members");
    MembersTab tab(*provider);
    show(&tab);
    struct Case {
        const char* what;
        bool edit;
        QString opens, typed;
        double saved;
    };
    // For each case: the figure the field opens with, the keys typed, and the limit expected after
    // saving. In the third case every character that is not a digit is dropped from "-2k5x00",
    // which leaves 2500.
    const Case cases[] = {
        {"a member's limit raised", true, "5000", "8000", 8000},
        {"a new member's 0", false, "0", "1500", 1500},
        {"letters and signs are no figure", true, "8000", "-2k5x00", 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ternary is used only for its side effect: editing Ann, or a new member.
        c.edit ? tab.openForm(provider->members()[0]) : tab.openForm(std::nullopt);
        AppDialog* d = dialog(&tab);
        ASSERT_NE(d, nullptr);
        AppTextField* limit = nullptr;
        for (auto* f : d->findChildren<AppTextField*>())
            for (auto* l : f->findChildren<QLabel*>())
                if (l->text() == QStringLiteral("Credit Limit")) limit = f;
        ASSERT_NE(limit, nullptr);
        EXPECT_EQ(limit->text(), c.opens);
        auto* edit = static_cast<QLineEdit*>(limit->editor());
        // The tap lands at the right end of the editor, after the existing figure. The first key
        // must still replace the figure, not append to it.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, edit->height() / 2));
        processEvents(5);
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(limit->text().toStdString(), QString::number(c.saved).toStdString());
        // A new member also needs a name and an unused phone before it can be saved.
        if (!c.edit) {
            auto fields = d->findChildren<AppTextField*>();
            fields[0]->controller()->setText("Bob");
            fields[1]->controller()->setText("0711000002");
        }
        // The keyboard is hidden before the save is clicked.
        VirtualKeyboardProvider::instance().hide();
        mainButton(d)->click();
        const QString phone = c.edit ? "0711000001" : "0711000002";
        EXPECT_TRUE(waitFor([&] {
            const auto m = provider->findMemberByPhone(phone);
            return m && m->creditLimit == c.saved;
        }));
        // Each case waits for the dialog to close, so the next openForm starts from an empty
        // screen.
        ASSERT_TRUE(waitFor([&] { return dialog(&tab) == nullptr; }));
    }
}

// ---- Cashiers ----

TEST_F(ReportScreensTest, AManagersFormDisablesWhatOnlyAnAdministratorGives) {
    start();
    loginWith(CashierRole::manager, "cashiers,items");
    CashiersTab tab(*provider);
    show(&tab);
    tab.openForm(std::nullopt);
    AppDialog* d = dialog(&tab);
    ASSERT_NE(d, nullptr);
    // The manager holds the items right, so that module stays enabled; settings is not among the
    // manager's rights and is disabled.
    EXPECT_TRUE(d->findChild<QCheckBox*>(QStringLiteral("module_items"))->isEnabled());
    EXPECT_FALSE(d->findChild<QCheckBox*>(QStringLiteral("module_settings"))->isEnabled());
    // A module name with an ampersand shows it, not a shortcut underline.
    EXPECT_NE(buttonShowing(d, QStringLiteral("PROFITS & MARGINS")), nullptr);
    auto* role = d->findChild<QComboBox*>(QStringLiteral("cashierRole"));
    // Row 0 of the role box is admin and is disabled for a manager; row 1 is enabled.
    EXPECT_FALSE(role->model()->flags(role->model()->index(0, 0)) & Qt::ItemIsEnabled);  // admin
    EXPECT_TRUE(role->model()->flags(role->model()->index(1, 0)) & Qt::ItemIsEnabled);
    d->done();
    processEvents(10);

    // An administrator's row opens read-only.
    const auto admin = std::find_if(provider->cashiers().begin(), provider->cashiers().end(),
                                    [](const Cashier& c) { return c.role == CashierRole::admin; });
    ASSERT_NE(admin, provider->cashiers().end());
    tab.openForm(*admin);
    d = dialog(&tab);
    ASSERT_NE(d, nullptr);
    // An administrator's own row opens with both the save and the role box disabled.
    EXPECT_FALSE(mainButton(d)->isEnabled());
    EXPECT_FALSE(d->findChild<QComboBox*>(QStringLiteral("cashierRole"))->isEnabled());
}

TEST_F(ReportScreensTest, AUsedPinIsRefusedInTheFormsOwnWords) {
    start();
    loginWith(CashierRole::admin, "");
    CashiersTab tab(*provider);
    show(&tab);
    tab.openForm(std::nullopt);
    AppDialog* d = dialog(&tab);
    auto fields = d->findChildren<AppTextField*>();
    fields[0]->controller()->setText("Jane");
    // The PIN is refused with the form's own message, and the form stays open.
    fields[1]->controller()->setText("1234");  // the first administrator's PIN
    mainButton(d)->click();
    ASSERT_TRUE(waitFor([&] { return !toasts(&tab).isEmpty(); }));
    EXPECT_EQ(toasts(&tab).last(), "This PIN is already used by another cashier.");
    EXPECT_TRUE(d->isVisible());
}

// With the on-screen keyboard up the page is short: a form's title and buttons stay on its card and
// the fields between scroll, the focused one brought into view.
TEST_F(ReportScreensTest, FormsKeepTheirTitleAndButtonsOnAShortPage) {
    start();
    loginWith(CashierRole::admin, "");
    CashiersTab cashiers(*provider);
    MembersTab members(*provider);
    const std::pair<QWidget*, std::function<void()>> forms[] = {
        {&cashiers, [&] { cashiers.openForm(std::nullopt); }},  // focused: the PIN, below the name
        {&members, [&] { members.openForm(std::nullopt); }},    // focused: the credit limit, the last
    };
    for (const auto& [tab, open] : forms) {
        SCOPED_TRACE(tab->metaObject()->className());
        // Shown 390 px high. Making the tab the active window lets the focus set below take
        // effect.
        show(tab, {1280, 390});
        QApplication::setActiveWindow(tab);
        open();
        AppDialog* d = dialog(tab);
        ASSERT_NE(d, nullptr);
        // Field 1 of the cashier form is the PIN, and field 5 of the member form is the credit
        // limit, in findChildren order.
        AppTextField* field = d->findChildren<AppTextField*>().at(tab == &cashiers ? 1 : 5);
        field->editor()->setFocus(Qt::MouseFocusReason);
        processEvents(10);
        QTest::qWait(700);  // the field's move into view
        const auto on = [&](const QWidget* w) { return QRect(w->mapTo(d->card(), QPoint(0, 0)), w->size()); };
        // The card may be at most 390 px high. Its title, save and cancel buttons must all lie
        // within it.
        EXPECT_LE(d->card()->height(), 390);
        EXPECT_TRUE(d->card()->rect().contains(on(d->findChild<QLabel*>(QStringLiteral("dialogTitle")))));
        EXPECT_TRUE(d->card()->rect().contains(on(mainButton(d))));
        EXPECT_TRUE(d->card()->rect().contains(on(d->findChild<QPushButton*>(QStringLiteral("cancelButton")))));
        // The focused field lies in the shown part of the scrolling fields.
        QScrollArea* area = nullptr;
        // Walks up the parent chain to the nearest scroll area.
        for (QWidget* w = field; w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
        ASSERT_NE(area, nullptr);
        EXPECT_TRUE(on(area->viewport()).contains(on(field)));
        // Hides the keyboard, closes the dialog and hides the tab, so the next form's tab is the
        // only one shown.
        VirtualKeyboardProvider::instance().hide();
        d->done();
        tab->hide();
        processEvents(10);
    }
}

// What a finger taps in a dialog is a finger high, and the dialog still holds its buttons on its
// card at 1280 x 800: the buttons were 26 to 30 px, the cashier form's module rows 26 px.
TEST_F(ReportScreensTest, DialogsAreTappedWithAFinger) {
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    addSale(1, "2024-05-13T09:00:00.000", 100);
    db().insert("members", Json{{"name", "Ben"}, {"phone", "0711000002"}, {"credit", 875.6}});
    start();
    loginWith(CashierRole::admin, "");
    SalesReportsTab sales(*provider);
    MembersTab members(*provider);
    CashiersTab cashiers(*provider);
    PaymentMethodsTab methods(*provider);
    const std::pair<QWidget*, std::function<void()>> dialogs[] = {
        {&sales,
         [&] {
             sales.typeButton(SalesReportType::detailed)->click();
             // For an admin, action 1 of 2 on the sale is VOID.
             tapAction(sales.saleList(), sales.saleList()->model()->index(0, 0), 1, 2);  // void
         }},
        {&members, [&] { members.openRepayment(provider->members()[0]); }},
        {&cashiers, [&] { cashiers.openForm(std::nullopt); }},
        {&methods, [&] { methods.findChild<QPushButton*>(QStringLiteral("addPaymentMethod"))->click(); }},
    };
    for (const auto& [tab, open] : dialogs) {
        SCOPED_TRACE(tab->metaObject()->className());
        show(tab);
        open();
        AppDialog* d = dialog(tab);
        ASSERT_NE(d, nullptr);
        processEvents(10);
        int tapped = 0;
        // Every visible button with text in the dialog's content must be at least a finger high,
        // and at least two must be found so the check is not empty.
        for (QAbstractButton* b : d->content()->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(d) || b->text().isEmpty()) continue;
            ++tapped;
            EXPECT_GE(b->height(), Look::kFingerHeight) << b->metaObject()->className() << " " << str(b->text());
        }
        EXPECT_GE(tapped, 2);
        // The save and cancel buttons, whichever exist, must lie on the card.
        for (const QWidget* b : {static_cast<QWidget*>(mainButton(d)), d->findChild<QWidget*>(QStringLiteral("cancelButton"))})
            if (b) { EXPECT_TRUE(onCard(d, b)) << str(b->objectName()) << " on a card " << d->card()->height() << " high"; }
        d->done();
        tab->hide();
        processEvents(10);
    }
}

// ---- Suppliers ----

TEST_F(ReportScreensTest, ASupplyDayWithAPurchaseAndAReturn) {
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    const qint64 acme = db().insert("suppliers", Json{{"name", "Acme"}, {"phone", "0700"}});
    const qint64 rice = addItem("Rice");
    // Rice has +10 at 09:00, −2 at 15:00 and +5 at 23:59:59.500, all at a cost of 50.
    for (const auto& [qty, when] : {std::pair{10.0, "2024-05-13T09:00:00.000"}, std::pair{-2.0, "2024-05-13T15:00:00.000"},
                                    std::pair{5.0, "2024-05-13T23:59:59.500"}})
        db().insert("stock_adjustments", Json{{"itemId", rice}, {"itemName", "Rice"}, {"quantity", qty}, {"costPrice", 50.0},
                                              {"reason", "Purchase"}, {"dateTime", when}, {"supplierId", acme}});
    start();
    SuppliersTab tab(*provider);
    show(&tab);
    ASSERT_EQ(provider->suppliers().size(), 1);
    // The supplier row has two actions. Action 0 opens its history.
    tapAction(tab.list(), tab.list()->model()->index(0, 0), 0, 2);
    AppDialog* d = dialog(&tab);
    ASSERT_NE(d, nullptr);
    auto* sheet = d->findChild<SupplierHistorySheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->history().size(), 2);  // not the one after 23:59:59.000
    // (10 − 2) × 50 = 400. The +5 just before midnight is not counted.
    EXPECT_EQ(sheet->totalLabel()->text(), "KSh 400.00");
    // The sheet asks for most of the page's height: the card grows to it, the total in sight.
    processEvents(10);
    EXPECT_TRUE(onCard(d, sheet->totalLabel())) << "a card " << d->card()->height() << " high";
    EXPECT_TRUE(sheet->printButton()->isEnabled());
    sheet->printButton()->click();
    ASSERT_EQ(printing->notes.size(), 1u);
    EXPECT_EQ(printing->notes[0].supplierName, "Acme");
    // The printed note carries the supplier and the same 400.
    EXPECT_EQ(printing->notes[0].totalCost, 400);
    // On 12 May there is nothing to print, so printing is disabled.
    sheet->showDay(*DateTime::parse("2024-05-12T00:00:00"));
    EXPECT_FALSE(sheet->printButton()->isEnabled());
}

TEST_F(ReportScreensTest, ANewSupplierNeedsOnlyAName) {
    start();
    SuppliersTab tab(*provider);
    show(&tab);
    tab.addButton()->click();
    AppDialog* d = dialog(&tab);
    ASSERT_NE(d, nullptr);
    // The main button does nothing until a name is typed. After that, the supplier is saved with
    // an empty phone.
    mainButton(d)->click();  // no name: nothing happens
    EXPECT_TRUE(d->isVisible());
    d->findChildren<AppTextField*>()[0]->controller()->setText("Fresh Farms");
    mainButton(d)->click();
    ASSERT_TRUE(waitFor([&] { return provider->suppliers().size() == 1; }));
    EXPECT_EQ(provider->suppliers()[0].phone, "");
}

// The phone number opens the keypad; the name and the e-mail need the letters.
TEST_F(ReportScreensTest, TheSupplierFormsPhoneOpensTheKeypad) {
    start();
    SuppliersTab tab(*provider);
    show(&tab);
    tab.addButton()->click();
    AppDialog* d = dialog(&tab);
    ASSERT_NE(d, nullptr);
    const auto fields = d->findChildren<AppTextField*>();
    ASSERT_EQ(fields.size(), 3);
    // The fields are, in order, the name, the phone and the e-mail.
    EXPECT_EQ(fields[0]->panelType(), KeyboardType::alphanumeric);
    EXPECT_EQ(fields[1]->panelType(), KeyboardType::numeric);
    EXPECT_EQ(fields[2]->panelType(), KeyboardType::alphanumeric);
}

// ---- Payment methods ----

TEST_F(ReportScreensTest, DraggingAMethodToTheEndReordersThem) {
    start();
    PaymentMethodsTab tab(*provider);
    show(&tab);
    QStringList before;
    for (const auto& m : provider->paymentMethods()) before << m.name;
    ASSERT_GE(before.size(), 3);
    auto* model = tab.model();
    // Takes the first row's drag data, then drops it at rowCount, below the last row.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(0, 0)}));
    // What the view does when the first row is dropped below the last.
    model->dropMimeData(data.get(), Qt::MoveAction, model->rowCount(), 0, {});
    processEvents(10);
    QStringList after;
    for (const auto& m : provider->paymentMethods()) after << m.name;
    QStringList expected = before;
    // The expected order is the first method moved to the end. The model's last row, the largest
    // orderIndex in the table and the cloud upload must all agree with it.
    expected.move(0, expected.size() - 1);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(model->index(model->rowCount() - 1, 0).data().toString(), provider->paymentMethods().last().displayName());
    EXPECT_EQ(value("SELECT name FROM payment_methods ORDER BY orderIndex DESC LIMIT 1"), str(before.first()));
    EXPECT_TRUE(cloud->uplinks.contains("payment_methods"));
}

// A method is dragged by a grip a finger can find: a finger's square at the row's end with the
// grip drawn large in it, on the card. It was a glyph of 4 x 8 pixels.
TEST_F(ReportScreensTest, AMethodIsDraggedByAFingerSizedGrip) {
    start();
    PaymentMethodsTab tab(*provider);
    show(&tab);
    const QRect row = tab.list()->visualRect(tab.model()->index(0, 0));
    const QRect card = row.adjusted(12, 3, -12, -3);
    const QImage shot = tab.list()->viewport()->grab().toImage();
    const QColor ink = Look::roles().muted;
    // A pixel counts as grip ink when each channel is within 3 of the muted colour. Points are
    // scaled by the image's pixel ratio.
    const auto inked = [&](QPoint at) {
        const QColor c = shot.pixelColor(at * shot.devicePixelRatio());
        return std::max({std::abs(c.red() - ink.red()), std::abs(c.green() - ink.green()), std::abs(c.blue() - ink.blue())}) <= 3;
    };
    QRect grip;
    // Scans the rightmost 80 px of the card and gathers every inked pixel into one bounding
    // rectangle.
    for (int y = card.top(); y <= card.bottom(); ++y)
        for (int x = card.right() - 80; x <= card.right(); ++x)
            if (inked({x, y})) grip |= QRect(x, y, 1, 1);
    EXPECT_GE(grip.height(), 12);
    const QRect handle = CardDelegate::handleRect(row);
    // The handle must be at least a finger square, lie on the card and hold every grip pixel.
    EXPECT_GE(std::min(handle.width(), handle.height()), Look::kFingerHeight);
    EXPECT_TRUE(card.contains(handle));
    EXPECT_TRUE(handle.contains(grip));
}

// ---- Reconciliation and profits ----

TEST_F(ReportScreensTest, ReconciliationAndProfitsShowTheirFigures) {
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    addSale(1, "2024-05-13T09:00:00.000", 1000);
    db().insert("sale_items", Json{{"saleId", 1}, {"itemName", "Beef"}, {"qty", 2.0}, {"price", 500.0}, {"total", 1000.0},
                                   {"margin", 300.0}});
    db().insert("expenses", Json{{"description", "Fuel"}, {"amount", 1200.0}, {"paymentMode", "Cash"},
                                 {"dateTime", "2024-05-13T10:00:00.000"}, {"isVoided", 0}});
    // Ten milk items at a cost of 50. Four of them are thrown away as expired, a loss of 200 at
    // cost.
    const qint64 milk = addItem("Milk", 10, 65, Json{{"costPrice", 50.0}});
    db().insert("stock_adjustments", Json{{"itemId", milk}, {"itemName", "Milk"}, {"quantity", -4.0}, {"costPrice", 50.0},
                                          {"reason", "Expired"}, {"dateTime", "2024-05-13T12:00:00.000"}});
    start();
    ReconciliationTab rec(*provider);
    show(&rec);
    // The figures are read on a worker, so the test waits for the read to finish.
    ASSERT_TRUE(waitFor([&] { return !rec.isReading(); }));
    EXPECT_EQ(rec.figures().cashSales, 1000);
    // A loss reads the same on both pages: the minus before the currency.
    const QString shortfall = "-KSh " + provider->formatMoney(200);
    EXPECT_EQ(rec.totalLabel()->text(), shortfall);
    QStringList shown;
    for (auto* label : rec.findChildren<QLabel*>()) shown << label->text();
    EXPECT_TRUE(shown.contains(shortfall)) << "the cash card's NET";
    // No label may put the minus after the currency.
    EXPECT_FALSE(shown.join('|').contains("KSh -")) << str(shown.join('|'));
    rec.print();
    ASSERT_EQ(printing->tables.size(), 1u);
    EXPECT_EQ(printing->tables[0].title, "DAILY RECONCILIATION");

    ProfitsTab profits(*provider);
    show(&profits);
    ASSERT_TRUE(waitFor([&] { return !profits.isReading(); }));
    EXPECT_EQ(profits.metric(0)->text(), "KSh " + provider->formatMoney(1000));
    // −1100 is the beef's 300 margin less the 1200 expense and the 200 lost on milk.
    EXPECT_EQ(profits.metric(4)->text(), "-KSh " + provider->formatMoney(1100));
    // Milk was only thrown away: its yield is the loss of the four at cost.
    const QAbstractItemModel* audit = profits.list()->model();
    ASSERT_EQ(audit->rowCount(), 2);
    // Row 1 of the audit is Milk. Its yield is the −200 at cost.
    const CardRow milkRow = static_cast<const CardListModel*>(audit)->rowAt(1);
    EXPECT_EQ(milkRow.title, "Milk");
    EXPECT_EQ(milkRow.trailing, "-KSh " + provider->formatMoney(200));
    printing->connected = false;
    profits.print();
    EXPECT_TRUE(toasts(&profits).contains("Connect a printer first!"));
    // With the printer disconnected, profits prints nothing. The one table is still the
    // reconciliation's.
    EXPECT_EQ(printing->tables.size(), 1u);
}

// A list of cards fits its page's width at both sizes: once it grew long enough to scroll, a
// bar for sideways scrolling showed under it.
TEST_F(ReportScreensTest, ACardListScrollsOnlyUpAndDown) {
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    addSale(1, "2024-05-13T09:00:00.000", 4000);
    // Forty lines under one sale make the profits list tall enough to scroll at both sizes.
    for (int i = 0; i < 40; ++i)
        db().insert("sale_items", Json{{"saleId", 1}, {"itemName", "Item " + std::to_string(i)}, {"qty", 1.0},
                                       {"price", 100.0}, {"total", 100.0}, {"margin", 30.0}});
    start();
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        ProfitsTab profits(*provider);
        show(&profits, size);
        ASSERT_TRUE(waitFor([&] { return !profits.isReading(); }));
        processEvents(50);
        QListView* list = profits.list();
        ASSERT_TRUE(list->verticalScrollBar()->isVisible());
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        // The horizontal bar must be hidden and have no range. The first card must end within the
        // viewport's width.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        // The cards end inside the page, left of the bar.
        EXPECT_LE(list->visualRect(list->model()->index(0, 0)).right(), list->viewport()->width());
    }
}

// The figures are read on a worker. While another holder keeps the store file, as a long read
// of a busy period would, the pages come up and answer; a period picked meanwhile is the one
// whose figures show once the file is free; a page closed meanwhile is left alone.
TEST_F(ReportScreensTest, ReportPagesAnswerWhileTheirFiguresAreRead) {
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    addSale(1, "2024-05-13T09:00:00.000", 1000);
    addSale(2, "2024-04-02T09:00:00.000", 70);
    start();
    // Holding the store file's mutex keeps each worker read waiting, so the pages are built while
    // their figures cannot yet be read.
    std::unique_lock held(storeFileMutex());
    ReconciliationTab rec(*provider);
    show(&rec);
    ProfitsTab profits(*provider);
    show(&profits);
    {
        // This page is destroyed while its read still waits. That read must finish without
        // touching it.
        ProfitsTab closed(*provider);
        show(&closed);
    }
    EXPECT_TRUE(rec.isReading());
    EXPECT_TRUE(profits.isReading());
    EXPECT_EQ(profits.metric(0)->text(), "");
    profits.applyRange(QDate(2024, 4, 1), QDate(2024, 4, 30));
    // A new range shows on the period button at once, before any figures are read.
    EXPECT_EQ(profits.periodButton()->text(), "Apr 1 - Apr 30");
    rec.showDay(QDate(2024, 4, 2));
    held.unlock();
    ASSERT_TRUE(waitFor([&] { return !rec.isReading() && !profits.isReading(); }));
    EXPECT_EQ(profits.metric(0)->text(), "KSh " + provider->formatMoney(70));
    // Once the lock is released, only April's figures show: the 70 of 2 April. The earlier read of
    // today is not shown.
    EXPECT_EQ(rec.figures().cashSales, 70);
    EXPECT_EQ(rec.totalLabel()->text(), "KSh " + provider->formatMoney(70));
}

// A busy till changes the store more often than a long period can be read: the figures of a
// read overtaken by a change still show, and another read follows the change.
TEST_F(ReportScreensTest, FiguresOvertakenByAStoreChangeStillShowThenFollowIt) {
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    addSale(1, "2024-05-13T09:00:00.000", 1000);
    start();
    // The pages are built and a second sale is stored while the lock is held. Each page's first
    // read therefore waits behind a store change.
    std::unique_lock held(storeFileMutex());
    ProfitsTab profits(*provider);
    ReconciliationTab rec(*provider);
    int profitsShown = 0, recShown = 0;
    QObject::connect(&profits, &ProfitsTab::figuresShown, [&] { ++profitsShown; });
    QObject::connect(&rec, &ReconciliationTab::figuresShown, [&] { ++recShown; });
    addSale(2, "2024-05-13T10:00:00.000", 500);
    reload();
    held.unlock();
    ASSERT_TRUE(waitFor([&] { return !profits.isReading() && !rec.isReading(); }));
    // Each page shows figures twice, once for the read that was overtaken and once for the read
    // after the change. The last figures include both sales: 1500.
    EXPECT_EQ(profitsShown, 2);
    EXPECT_EQ(recShown, 2);
    EXPECT_EQ(profits.metric(0)->text(), "KSh " + provider->formatMoney(1500));
    EXPECT_EQ(rec.figures().cashSales, 1500);
}

// Every report page with data, light and dark at two sizes: written only when
// KALVORO_SCREENSHOT_DIR names a folder.
TEST_F(ReportScreensTest, Screenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    // Without the variable the test is skipped. mkpath creates the folder if it is missing.
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    env.clock().set(*DateTime::parse("2024-05-13T18:00:00"));
    const qint64 beef = addItem("Beef Steak Premium", 14, 950, Json{{"isWeighted", 1}, {"costPrice", 700.0}});
    const qint64 milk = addItem("Fresh Milk 500ml", 48, 65, Json{{"costPrice", 52.0}});
    const qint64 acme = db().insert("suppliers", Json{{"name", "Acme Meats Ltd"}, {"phone", "0722000111"}});
    db().insert("suppliers", Json{{"name", "Brookside Dairy"}, {"phone", "0733000222"}});
    db().insert("suppliers", Json{{"name", "Coast Flour Mills"}});
    db().insert("stock_adjustments", Json{{"itemId", beef}, {"itemName", "Beef Steak Premium"}, {"quantity", 20.0},
                                          {"costPrice", 700.0}, {"reason", "Purchase"}, {"dateTime", "2024-05-13T08:30:00.000"},
                                          {"supplierId", acme}});
    db().insert("stock_adjustments", Json{{"itemId", beef}, {"itemName", "Beef Steak Premium"}, {"quantity", -2.0},
                                          {"costPrice", 700.0}, {"reason", "Return to supplier"},
                                          {"dateTime", "2024-05-13T11:10:00.000"}, {"supplierId", acme}});
    db().insert("stock_adjustments", Json{{"itemId", milk}, {"itemName", "Fresh Milk 500ml"}, {"quantity", -3.0},
                                          {"costPrice", 52.0}, {"reason", "Expired"}, {"dateTime", "2024-05-13T12:00:00.000"}});
    const qint64 mary = db().insert("cashiers", Json{{"name", "Mary Wanjiku"}, {"pin", "2468"}, {"role", 1},
                                                      {"permissions", "pos,items,sales_reports"}});
    const char* modes[] = {"Cash", "Mpesa", "MPESA STK", "Card", "Cash", "Member"};
    for (int i = 0; i < 14; ++i) {
        const qint64 id = 1000 + i;
        // Fourteen sales, two a day from 7 May. Sale i is on day 7 + i / 2 at hour 9 + i % 8,
        // totals 950 + 65 × i and uses payment mode i % 6. For example, i = 5 is 2024-05-09 14:15,
        // totals 1275 and is a Member sale.
        db().insert("sales", Json{{"id", id}, {"dateTime", str(QStringLiteral("2024-05-%1T%2:15:00.000").arg(7 + i / 2, 2, 10, QLatin1Char('0')).arg(9 + i % 8, 2, 10, QLatin1Char('0')))},
                                  {"total", 950.0 + 65 * i}, {"paymentMode", modes[i % 6]}, {"isVoided", i == 3 ? 1 : 0},
                                  {"cashierId", mary}, {"deviceId", "TILL-1"}, {"isSynced", i % 3 ? 1 : 0},
                                  {"cashReceived", i % 6 == 0 ? Json(1000.0 + 100 * i) : Json(nullptr)}});
        db().insert("sale_items", Json{{"saleId", id}, {"itemName", "Beef Steak Premium"}, {"qty", 1.0}, {"price", 950.0},
                                       {"total", 950.0}, {"margin", 250.0}, {"isWeighted", 1}});
        // Every sale but the first also has i milk lines, each at 65 with a margin of 13.
        if (i) db().insert("sale_items", Json{{"saleId", id}, {"itemName", "Fresh Milk 500ml"}, {"qty", double(i)}, {"price", 65.0},
                                              {"total", 65.0 * i}, {"margin", 13.0 * i}});
    }
    db().insert("members", Json{{"name", "Achieng Otieno"}, {"phone", "0712345678"}, {"credit", 1500.0}, {"creditLimit", 1500.0},
                                {"points", 42.5}, {"induction_channel", "Referral"}});
    db().insert("members", Json{{"name", "Brian Kamau"}, {"phone", "0723456789"}, {"credit", 875.6}, {"points", 12.0}});
    db().insert("members", Json{{"name", "Chebet Ruto"}, {"phone", "0734567890"}, {"points", 3.5}});
    db().insert("expenses", Json{{"description", "Electricity bill"}, {"amount", 4500.0}, {"paymentMode", "Mpesa"},
                                 {"dateTime", "2024-05-13T10:00:00.000"}, {"isVoided", 0}});
    db().insert("expenses", Json{{"description", "Transport"}, {"amount", 300.0}, {"paymentMode", "Cash"},
                                 {"dateTime", "2024-05-13T11:00:00.000"}, {"isVoided", 1}, {"voidReason", "Entered twice"}});
    start();
    loginWith(CashierRole::admin, "");

    struct Shot {
        QSize size;
        AppTheme theme;
        const char* suffix;
    };
    for (const Shot& shot : {Shot{{1280, 800}, AppTheme::brilliantDeepOrange, "1280_light"},
                             Shot{{1920, 1080}, AppTheme::brilliantDeepOrange, "1920_light"},
                             Shot{{1280, 800}, AppTheme::dark, "1280_dark"},
                             Shot{{1920, 1080}, AppTheme::dark, "1920_dark"}}) {
        // Sets the theme and then applies its style, so each pass draws with that theme.
        ThemeProvider::instance().setAppTheme(shot.theme);
        ThemeStyle::apply(ThemeProvider::instance().themeData());
        // Runs processEvents(300) so the page settles, then saves a grab of the whole window as
        // name_suffix.png in the folder.
        const auto shoot = [&](QWidget* w, const QString& name) {
            processEvents(300);
            w->window()->grab().save(dir + "/" + name + "_" + shot.suffix + ".png");
        };
        {
            SalesReportsTab tab(*provider);
            show(&tab, shot.size);
            shoot(&tab, "sales_reports_choice");
            tab.typeButton(SalesReportType::detailed)->click();
            tab.state().setPeriod(QDate(2024, 5, 1), QDate(2024, 5, 13));
            tab.refresh();
            const QModelIndex first = tab.saleList()->model()->index(0, 0);
            // Opens the first sale's card before the detailed shot.
            QTest::mouseClick(tab.saleList()->viewport(), Qt::LeftButton, {}, tab.saleList()->visualRect(first).topLeft() + QPoint(40, 20));
            shoot(&tab, "sales_reports_detailed");
            tab.state().clearType();
            tab.typeButton(SalesReportType::productSales)->click();
            tab.state().setPeriod(QDate(2024, 5, 1), QDate(2024, 5, 13));
            tab.refresh();
            shoot(&tab, "sales_reports_products");
            tab.openVoidDialog(1);
            shoot(&tab, "sales_reports_void");
        }
        {
            ExpensesTab tab(*provider);
            show(&tab, shot.size);
            shoot(&tab, "expenses");
            tab.openRecordForm();
            shoot(&tab, "expenses_record");
        }
        {
            MembersTab tab(*provider);
            show(&tab, shot.size);
            shoot(&tab, "members");
            tab.openStatement(provider->members()[0]);
            shoot(&tab, "members_statement");
            // Each dialog is closed before the next one opens, because dialog() returns the last
            // visible one.
            if (auto* d = dialog(&tab)) d->done();
            tab.openRepayment(provider->members()[1]);
            shoot(&tab, "members_repayment");
            if (auto* d = dialog(&tab)) d->done();
            tab.openForm(provider->members()[0]);
            shoot(&tab, "members_form");
        }
        {
            CashiersTab tab(*provider);
            show(&tab, shot.size);
            shoot(&tab, "cashiers");
            tab.openForm(provider->cashiers().last());
            shoot(&tab, "cashiers_form");
        }
        {
            SuppliersTab tab(*provider);
            show(&tab, shot.size);
            shoot(&tab, "suppliers");
            tab.openHistory(provider->suppliers()[0]);
            shoot(&tab, "suppliers_history");
        }
        {
            PaymentMethodsTab tab(*provider);
            show(&tab, shot.size);
            shoot(&tab, "payment_methods");
        }
        {
            ReconciliationTab tab(*provider);
            show(&tab, shot.size);
            shoot(&tab, "reconciliation");
        }
        {
            ProfitsTab tab(*provider);
            show(&tab, shot.size);
            shoot(&tab, "profits");
            tab.setByBatch(true);
            shoot(&tab, "profits_batches");
        }
    }
    // Goes back to the light theme so later tests do not run in dark.
    ThemeProvider::instance().setAppTheme(AppTheme::brilliantDeepOrange);
    ThemeStyle::apply(ThemeProvider::instance().themeData());
}
