/*
 * Builds the on-screen preview of a receipt from a PrintPreview: a white paper of dark labels
 * stacked as heading, store name, receipt number, date, item rows, totals, payment lines and
 * footer. The paper sits in a ContentScrollArea above a row with CLOSE and PRINT, all inside a
 * parentless sheet returned to the caller with both buttons. The helper lambdas centred, rule and
 * pair each append to the paper's one vertical layout, so the order of the calls is the order on
 * the paper. OneLineLabel keeps each left-hand cell of a row on a single line so it cannot wrap
 * beside its figure.
 */
#include "screens/till/receipt_preview_paper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "providers/till/sale_receipt.h"
#include "screens/till/content_scroll_area.h"
#include "widgets/look.h"

namespace {

// A word-wrapping label; the style sheet is applied only when one is given, so an empty style
// leaves the paper's inherited label colour in force.
QLabel* text(const QString& t, QWidget* parent, const QString& style = {}) {
    auto* l = new QLabel(t, parent);
    l->setWordWrap(true);
    if (!style.isEmpty()) l->setStyleSheet(style);
    return l;
}

// One line of text that keeps to its line: shown whole when there is room, else cut with "…".
// A word-wrapped label beside a right-aligned figure breaks "x KSh 650" after "KSh".
class OneLineLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The minimum width is that of the ellipsis alone, so a row can shrink this label down to "…"
    // instead of being held at the width of its full text.
    QSize minimumSizeHint() const override {
        return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), QLabel::minimumSizeHint().height()};
    }

protected:
    // QLabel's own painting is replaced: the text is elided on the right to the contents width and
    // drawn with TextSingleLine, so a narrow cell shows the start of the text ending in "…" rather
    // than a second line.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = contentsRect();
        style()->drawItemText(&p, r, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideRight, r.width()), foregroundRole());
    }
};

}  // namespace

// The same white that the paper's style sheet sets below.
QColor receiptPaperColour() { return QColor(Qt::white); }

ReceiptPreviewPaper buildReceiptPreviewPaper(const PrintPreview& preview) {
    auto* paper = new QWidget;
    paper->setObjectName(QStringLiteral("printPreview"));
    // The background rule is scoped by object name so only the paper turns white, while the label
    // colour applies to every QLabel under it, whatever the theme.
    paper->setStyleSheet(QStringLiteral("QWidget#printPreview { background: white; } QLabel { color: #212121; }"));
    auto* l = new QVBoxLayout(paper);
    l->setContentsMargins(24, 18, 24, 4);
    l->setSpacing(3);
    // Returns the label so a caller can name it, as the receipt number is named below.
    const auto centred = [&](const QString& t, const QString& style) {
        auto* lbl = text(t, paper, style);
        lbl->setAlignment(Qt::AlignCenter);
        l->addWidget(lbl);
        return lbl;
    };
    const auto rule = [&](int width) {
        auto* line = new QFrame(paper);
        line->setFixedHeight(width);
        line->setStyleSheet(QStringLiteral("background: #424242;"));
        l->addWidget(line);
    };
    // The left cell stretches and elides while the right figure keeps its full width; the right
    // label takes the style even when it is empty.
    const auto pair = [&](const QString& a, const QString& b, const QString& style = {}) {
        auto* row = new QHBoxLayout();
        auto* left = new OneLineLabel(a, paper);
        if (!style.isEmpty()) left->setStyleSheet(style);
        row->addWidget(left, 1);
        row->addStretch();
        auto* right = new QLabel(b, paper);
        right->setStyleSheet(style);
        row->addWidget(right);
        l->addLayout(row);
    };
    centred(preview.heading, QStringLiteral("color: #9e9e9e; font-size: 8pt; letter-spacing: 3px;"));
    centred(preview.storeName, QStringLiteral("font-weight: bold; font-size: 14pt;"));
    auto* receipt = centred(preview.receiptNumber, QString());
    receipt->setObjectName(QStringLiteral("previewReceiptNumber"));
    centred(preview.date, QStringLiteral("font-size: 9pt;"));
    rule(1);
    pair(QStringLiteral("ITEM"), QStringLiteral("QTY     TOTAL"), QStringLiteral("font-weight: bold; font-size: 9pt;"));
    rule(1);
    // Each item is a bold name on its own wrapping row, then its detail and total on one row, then
    // an italic grey line only when the item has a was value.
    for (const auto& line : preview.lines) {
        l->addWidget(text(line.name, paper, QStringLiteral("font-weight: bold;")));
        pair(line.detail, line.total, QStringLiteral("font-size: 9pt;"));
        if (line.was) l->addWidget(text(*line.was, paper, QStringLiteral("font-size: 8pt; font-style: italic; color: gray;")));
    }
    rule(2);
    pair(QStringLiteral("TOTAL"), preview.total, QStringLiteral("font-weight: bold; font-size: 13pt;"));
    if (preview.totalDiscount)
        pair(QStringLiteral("TOTAL DISCOUNT"), *preview.totalDiscount, QStringLiteral("color: #2e7d32; font-weight: bold;"));
    // CHANGE is shown only together with CASH RECEIVED, and shows empty when no change value is
    // given.
    if (preview.cashReceived) {
        pair(QStringLiteral("CASH RECEIVED"), *preview.cashReceived);
        pair(QStringLiteral("CHANGE"), preview.change.value_or(QString()));
    }
    l->addWidget(text(preview.payment, paper, QStringLiteral("margin-top: 6px;")));
    for (const auto& part : preview.parts) l->addWidget(text(part, paper, QStringLiteral("font-size: 9pt;")));
    if (preview.mpesaRef) l->addWidget(text(*preview.mpesaRef, paper, QStringLiteral("font-size: 9pt;")));
    centred(preview.footer, QStringLiteral("color: #9e9e9e; font-size: 8pt; font-style: italic; margin-top: 8px;"));
    auto* buttons = new QHBoxLayout();
    // The buttons start without a parent; they join the sheet once their row is added to the
    // sheet's layout.
    auto* close = new QPushButton(QStringLiteral("CLOSE"));
    close->setObjectName(QStringLiteral("previewClose"));
    close->setMinimumHeight(40);
    close->setStyleSheet(QStringLiteral("QPushButton { color: #e53935; border: 1px solid #e53935; border-radius: 8px;"
                                        " background: white; font-weight: bold; }"));
    auto* print = new QPushButton(QStringLiteral("PRINT"));
    print->setObjectName(QStringLiteral("previewPrint"));
    print->setMinimumHeight(40);
    // The action takes the theme's colour; only the paper and its red-outlined CLOSE are the receipt's own.
    Look::setKind(print, QStringLiteral("primary"));
    buttons->addWidget(close);
    buttons->addWidget(print);
    // The buttons stay in sight under the paper; the paper scrolls when the page is short.
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("printPreviewSheet"));
    sheet->setStyleSheet(QStringLiteral("QWidget#printPreviewSheet { background: white; }"));
    auto* sl = new QVBoxLayout(sheet);
    sl->setContentsMargins(0, 0, 0, 16);
    sl->setSpacing(8);
    auto* scroll = new ContentScrollArea(sheet);
    scroll->setObjectName(QStringLiteral("printPreviewScroll"));
    // setWidget hands the paper to the scroll area, which owns it from here.
    scroll->setWidget(paper);
    // Stretch 1 gives the scroll area all spare height, so the button row keeps its size under the
    // paper.
    sl->addWidget(scroll, 1);
    buttons->setContentsMargins(24, 0, 24, 0);
    sl->addLayout(buttons);
    return {sheet, close, print};
}
