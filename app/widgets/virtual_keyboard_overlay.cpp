#include "virtual_keyboard_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "support/material_colors.h"
#include "widgets/app_icons.h"

namespace {

std::function<bool()>& enabledSetting() {
    static std::function<bool()> setting;
    return setting;
}

const QColor kPanel(0x12, 0x12, 0x12);
const QColor kKeyFace(0x2C, 0x2C, 0x2C);
const QColor kCyan(Material::cyanAccentA400);

QString face(const QColor& background, const QColor& text, int fontPx) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                          " font-size: %3px; font-weight: 900; }"
                          "QPushButton:pressed { background: %4; }")
        .arg(background.name(QColor::HexArgb), text.name())
        .arg(fontPx)
        .arg(background.lighter(140).name(QColor::HexArgb));
}

}  // namespace

VirtualKeyboardOverlay::VirtualKeyboardOverlay(VirtualKeyboardProvider& provider, QWidget* parent)
    : QWidget(parent), provider_(provider) {
    setObjectName(QStringLiteral("virtualKeyboard"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#virtualKeyboard { background: %1; border-top: 1px solid #3A3A3A; }")
                      .arg(kPanel.name()));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 12);
    block_ = new QWidget(this);
    outer->addStretch(1);
    outer->addWidget(block_, 100);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(block_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* header = new QWidget(block_);
    header->setFixedHeight(24);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(header);
    icon->setPixmap(AppIcons::pixmap(AppIcon::keyboard, QColor(0x9E, 0x9E, 0x9E), 18, devicePixelRatioF()));
    headerRow->addWidget(icon);
    headerLabel_ = new QLabel(header);
    headerLabel_->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 12px; font-weight: bold; letter-spacing: 1px;"));
    headerRow->addWidget(headerLabel_);
    headerRow->addStretch(1);
    auto* hide = new QPushButton(QStringLiteral("HIDE"), header);
    hide->setObjectName(QStringLiteral("hideKeyboard"));
    hide->setFocusPolicy(Qt::NoFocus);
    hide->setIcon(AppIcons::icon(AppIcon::keyboardHide, kCyan, 18));
    hide->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-weight: bold; }")
                            .arg(kCyan.name()));
    connect(hide, &QPushButton::clicked, this, [this] { provider_.hide(); });
    headerRow->addWidget(hide);
    column->addWidget(header);

    connect(&provider_, &VirtualKeyboardProvider::changed, this, &VirtualKeyboardOverlay::refresh);
    refresh();
}

void VirtualKeyboardOverlay::setEnabledSetting(std::function<bool()> isEnabled) {
    enabledSetting() = std::move(isEnabled);
}

bool VirtualKeyboardOverlay::isEnabled() {
    const auto& setting = enabledSetting();
    return !setting || setting();
}

void VirtualKeyboardOverlay::refresh() {
    const bool show = provider_.isVisible() && isEnabled();
    if (!show) {
        setVisible(false);
        return;
    }
    const KeyboardType type = provider_.keyboardType();
    if (!built_ || type != builtType_) {
        buildPanel(type);
        styleKeys();
    }
    styleShift();
    setVisible(true);
}

QPushButton* VirtualKeyboardOverlay::makeKey(const QString& name, const QString& label, bool numeric) {
    auto* b = new QPushButton(label, panel_);
    b->setObjectName(QStringLiteral("key_") + name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedHeight(numeric ? 60 : 52);
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    b->setIconSize(QSize(24, 24));
    if (name == QLatin1String("SHIFT")) {
        connect(b, &QPushButton::clicked, this, [this] { provider_.toggleShift(); });
    } else {
        connect(b, &QPushButton::clicked, this, [this, name] { provider_.input(name); });
    }
    keys_.insert(name, b);
    return b;
}

void VirtualKeyboardOverlay::buildPanel(KeyboardType type) {
    delete panel_;
    keys_.clear();
    builtType_ = type;
    built_ = true;
    const bool numeric = type == KeyboardType::numeric;
    headerLabel_->setText(numeric ? QStringLiteral("NUMPAD") : QStringLiteral("KEYBOARD"));
    if (numeric) block_->setFixedWidth(360);
    else {
        block_->setMinimumWidth(0);
        block_->setMaximumWidth(900);
    }

    panel_ = new QWidget(block_);
    auto* rows = new QVBoxLayout(panel_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(numeric ? 4 : 2);
    const QList<QStringList> layout =
        numeric ? QList<QStringList>{{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {".", "0", "BS"}, {"ENTER"}}
                : QList<QStringList>{{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
                                     {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"},
                                     {"A", "S", "D", "F", "G", "H", "J", "K", "L"},
                                     {"SHIFT", "Z", "X", "C", "V", "B", "N", "M", ".", "BS"},
                                     {"SPACE", "ENTER"}};
    for (const QStringList& names : layout) {
        auto* row = new QHBoxLayout;
        row->setSpacing(numeric ? 4 : 2);
        for (const QString& name : names) {
            const bool special = name == QLatin1String("BS") || name == QLatin1String("ENTER") ||
                                 name == QLatin1String("SPACE") || name == QLatin1String("SHIFT");
            int share = 1;
            if (!numeric && name == QLatin1String("SPACE")) share = 4;
            else if (!numeric && special) share = 2;
            row->addWidget(makeKey(name, special ? QString() : name, numeric), share);
        }
        rows->addLayout(row);
    }
    static_cast<QVBoxLayout*>(block_->layout())->addWidget(panel_);
}

void VirtualKeyboardOverlay::styleKeys() {
    const bool numeric = builtType_ == KeyboardType::numeric;
    for (auto it = keys_.begin(); it != keys_.end(); ++it) {
        const QString& name = it.key();
        QPushButton* b = it.value();
        if (name == QLatin1String("BS")) {
            b->setStyleSheet(face(QColor(244, 67, 54, 70), Qt::white, 17));
            b->setIcon(AppIcons::icon(AppIcon::backspace, QColor(0xFF, 0x8A, 0x80), 24));
        } else if (name == QLatin1String("ENTER")) {
            b->setStyleSheet(face(kCyan, kPanel, 17));
            b->setIcon(AppIcons::icon(AppIcon::keyboardReturn, kPanel, 24));
        } else if (name == QLatin1String("SPACE")) {
            b->setStyleSheet(face(kKeyFace, Qt::white, 17));
            b->setIcon(AppIcons::icon(AppIcon::spaceBar, Qt::white, 24));
        } else if (name != QLatin1String("SHIFT")) {
            b->setStyleSheet(face(kKeyFace, Qt::white, numeric ? 24 : 17));
        }
    }
    styledShift_.reset();
}

void VirtualKeyboardOverlay::styleShift() {
    const bool shift = provider_.shiftOn();
    if (styledShift_ == shift) return;
    styledShift_ = shift;
    if (QPushButton* b = keys_.value(QStringLiteral("SHIFT"))) {
        b->setStyleSheet(face(shift ? kCyan : kKeyFace, Qt::white, 17));
        b->setIcon(AppIcons::icon(AppIcon::arrowUpward, shift ? kPanel : kCyan, 24));
    }
    if (builtType_ == KeyboardType::numeric) return;
    for (auto it = keys_.begin(); it != keys_.end(); ++it) {
        const QString& name = it.key();
        if (name.size() == 1 && name.at(0).isLetter()) it.value()->setText(shift ? name.toUpper() : name.toLower());
    }
}
