#include "screens/till/till_top_bar.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "providers/shell/theme_provider.h"
#include "providers/store/inventory_provider.h"
#include "providers/till/till_view_rules.h"
#include "screens/till/till_icons.h"

TillTopBar::TillTopBar(InventoryProvider& store, QWidget* parent) : QFrame(parent), store_(store) {
    setObjectName(QStringLiteral("tillTopBar"));
    auto* outer = new QHBoxLayout(this);
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("tillTopPanel"));
    outer->addWidget(panel_);
    auto* row = new QHBoxLayout(panel_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    cashierBlock_ = new QWidget(panel_);
    auto* cb = new QHBoxLayout(cashierBlock_);
    cb->setContentsMargins(0, 0, 0, 0);
    cb->setSpacing(10);
    avatar_ = new QLabel(cashierBlock_);
    avatar_->setFixedSize(36, 36);
    avatar_->setAlignment(Qt::AlignCenter);
    avatar_->setStyleSheet(QStringLiteral("background: #e8f5e9; color: #1b5e20; font-weight: bold; font-size: 13pt;"
                                          " border-radius: 18px; border: 2px solid #26a69a;"));
    cb->addWidget(avatar_);
    auto* names = new QVBoxLayout();
    names->setSpacing(0);
    storeName_ = new QLabel(cashierBlock_);
    storeName_->setObjectName(QStringLiteral("topBarStoreName"));
    cashier_ = new QLabel(cashierBlock_);
    cashier_->setObjectName(QStringLiteral("topBarCashier"));
    names->addWidget(storeName_);
    names->addWidget(cashier_);
    cb->addLayout(names);
    row->addWidget(cashierBlock_);
    row->addStretch(1);

    scalePanel_ = new QWidget(panel_);
    auto* sp = new QHBoxLayout(scalePanel_);
    sp->setContentsMargins(0, 0, 0, 0);
    sp->setSpacing(4);
    zero_ = new QPushButton(QStringLiteral("ZERO"), scalePanel_);
    zero_->setStyleSheet(QStringLiteral("QPushButton { background: #eeeeee; color: #212121; font-weight: bold;"
                                        " font-size: 11pt; border: none; border-radius: 6px; padding: 6px 10px; }"));
    tare_ = new QPushButton(QStringLiteral("TARE"), scalePanel_);
    tare_->setStyleSheet(QStringLiteral("QPushButton { background: #fff3e0; color: #ef6c00; font-weight: 900;"
                                        " font-size: 11pt; border: none; border-radius: 6px; padding: 6px 10px; }"));
    // Zeroing and taring belong to the scale service; no scale reports to this screen yet.
    zero_->setEnabled(false);
    tare_->setEnabled(false);
    sp->addWidget(zero_);
    sp->addWidget(tare_);
    auto* weightCol = new QVBoxLayout();
    weightCol->setSpacing(0);
    netCaption_ = new QLabel(QStringLiteral("NET WEIGHT"), scalePanel_);
    netCaption_->setStyleSheet(QStringLiteral("font-size: 7pt; font-weight: bold; color: gray;"));
    net_ = new QLabel(scalePanel_);
    net_->setObjectName(QStringLiteral("topBarNetWeight"));
    weightCol->addWidget(netCaption_);
    weightCol->addWidget(net_);
    sp->addSpacing(8);
    sp->addLayout(weightCol);
    row->addWidget(scalePanel_, 0);
    row->addStretch(1);

    icons_ = new QWidget(panel_);
    auto* il = new QHBoxLayout(icons_);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(8);
    sync_ = new QLabel(icons_);
    receipt_ = new QLabel(icons_);
    receipt_->setToolTip(QStringLiteral("Receipt printer"));
    label_ = new QLabel(icons_);
    label_->setToolTip(QStringLiteral("Label printer"));
    il->addWidget(sync_);
    il->addWidget(receipt_);
    il->addWidget(label_);
    row->addWidget(icons_);

    connect(&store_, &InventoryProvider::changed, this, &TillTopBar::refresh);
    connect(&ThemeProvider::instance(), &ThemeProvider::changed, this, &TillTopBar::refresh);
    refresh();
}

void TillTopBar::setWindowSize(QSize size) {
    size_ = size;
    refresh();
}

void TillTopBar::refresh() {
    const ThemeData t = ThemeProvider::instance().themeData();
    const bool scales = store_.settings().isScalesSystemEnabled;
    const bool isNarrow = size_.width() < 380;
    const bool isWide = qMin(size_.width(), size_.height()) > 600;
    const QString textColour = scales ? QStringLiteral("#212121") : QStringLiteral("white");

    setStyleSheet(QStringLiteral("QFrame#tillTopBar { background: %1; }").arg(t.primary.name()));
    if (scales) {
        layout()->setContentsMargins(isWide ? 16 : 10, isWide ? 10 : 8, isWide ? 16 : 10, isWide ? 10 : 8);
        panel_->setStyleSheet(QStringLiteral("QFrame#tillTopPanel { background: white; border-radius: 12px; }"));
        panel_->layout()->setContentsMargins(isWide ? 14 : 8, isWide ? 12 : 6, isWide ? 14 : 8, isWide ? 12 : 6);
    } else {
        layout()->setContentsMargins(isWide ? 16 : 10, 8, isWide ? 16 : 10, 8);
        panel_->setStyleSheet(QStringLiteral("QFrame#tillTopPanel { background: transparent; }"));
        panel_->layout()->setContentsMargins(0, 0, 0, 0);
    }

    const auto& cashier = store_.currentCashier();
    cashierBlock_->setVisible(isWide);
    avatar_->setVisible(cashier.has_value());
    if (cashier) avatar_->setText(cashier->name.isEmpty() ? QStringLiteral("U") : cashier->name.left(1).toUpper());
    storeName_->setText(till_view::storeNameLine(store_.settings().storeName));
    storeName_->setStyleSheet(QStringLiteral("font-size: 8pt; font-weight: bold; color: %1;").arg(textColour));
    cashier_->setText(till_view::cashierLine(cashier ? std::optional<QString>(cashier->name) : std::nullopt));
    cashier_->setStyleSheet(QStringLiteral("font-size: 12pt; font-weight: bold; color: %1;").arg(textColour));

    scalePanel_->setVisible(scales);
    zero_->setText(isNarrow ? QStringLiteral("Z") : QStringLiteral("ZERO"));
    tare_->setText(isNarrow ? QStringLiteral("T") : QStringLiteral("TARE"));
    netCaption_->setVisible(!isNarrow);
    const int weightPt = isWide ? 32 : (isNarrow ? 18 : 22);
    const int unitPt = isWide ? 12 : (isNarrow ? 6 : 7);
    net_->setText(QStringLiteral("<span style='font-family: monospace; font-size: %1pt; font-weight: bold;'>-----</span>"
                                 "<span style='font-size: %2pt;'> kg</span>")
                      .arg(weightPt)
                      .arg(unitPt));
    net_->setProperty("weightPointSize", weightPt);

    icons_->setVisible(!scales || isWide);
    sync_->setPixmap(TillIcons::pixmap(TillIcon::cloudDone, QColor(0x66, 0xbb, 0x6a), 14));
    sync_->setToolTip(QStringLiteral("Synced"));
    const bool labelMode = store_.settings().labelPrintingMode;
    receipt_->setPixmap(TillIcons::pixmap(TillIcon::receipt, QColor(229, 57, 53, 128), 14));
    label_->setPixmap(TillIcons::pixmap(TillIcon::label, QColor(158, 158, 158, 128), 14));
    auto* receiptFx = qobject_cast<QGraphicsOpacityEffect*>(receipt_->graphicsEffect());
    if (!receiptFx) receipt_->setGraphicsEffect(receiptFx = new QGraphicsOpacityEffect(receipt_));
    receiptFx->setOpacity(labelMode ? 0.3 : 1.0);
    auto* labelFx = qobject_cast<QGraphicsOpacityEffect*>(label_->graphicsEffect());
    if (!labelFx) label_->setGraphicsEffect(labelFx = new QGraphicsOpacityEffect(label_));
    labelFx->setOpacity(labelMode ? 1.0 : 0.3);
}
