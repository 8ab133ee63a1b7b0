/*
 * Builds the on-screen keyboard panel and keeps it in step with the provider, whose changed signal
 * drives refresh(). refresh() shows the panel only when the provider has it visible and the
 * setting allows it. It rebuilds the keys only when the keyboard type changes, reapplies the shift
 * look, and squeezes or frees the page area's height. While the panel is up, an application-wide
 * event filter notices any widget being shown. On the next turn of the event loop it closes the
 * keyboard if the field being typed into is out of sight, and every key tap makes the same check
 * before passing input on. heightOver lets a page learn how much of the column the panel takes.
 */
#include "virtual_keyboard_overlay.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/app_icons.h"
#include "widgets/app_text_field.h"
#include "widgets/keyboard_palette.h"
#include "widgets/look.h"
#include "widgets/page_navigator.h"

namespace {

// One callback shared by every overlay, held in a function-local static; while empty, isEnabled()
// reports on.
std::function<bool()>& enabledSetting() {
    static std::function<bool()> setting;
    return setting;
}

using namespace KeyboardPalette;

}  // namespace

// The block sits between two stretches of weight 1 against its own 100, so it stays centred when
// buildPanel fixes its width. The key panel is added to the block's column later, below this
// header, and the closing refresh() sets the first visibility from the provider.
VirtualKeyboardOverlay::VirtualKeyboardOverlay(VirtualKeyboardProvider& provider, QWidget* parent)
    : QWidget(parent), provider_(provider) {
    setObjectName(QStringLiteral("virtualKeyboard"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_StyledBackground);
    KeyboardPalette::dress(this);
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
    icon->setPixmap(AppIcons::pixmap(AppIcon::keyboard, caption(), 18, devicePixelRatioF()));
    headerRow->addWidget(icon);
    headerLabel_ = new QLabel(header);
    Look::setKind(headerLabel_, QStringLiteral("key-caption"));
    headerRow->addWidget(headerLabel_);
    headerRow->addStretch(1);
    auto* hide = new QPushButton(QStringLiteral("HIDE"), header);
    hide->setObjectName(QStringLiteral("hideKeyboard"));
    hide->setFocusPolicy(Qt::NoFocus);
    hide->setIcon(AppIcons::icon(AppIcon::keyboardHide, cyan(), 18));
    Look::setKind(hide, QStringLiteral("key-hide"));
    // Hides through the provider rather than the widget, so the provider's state stays the one
    // refresh() reads.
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
    // Runs before the early return, so hiding the panel also removes the application filter.
    watchForCovers(show);
    if (!show) {
        setVisible(false);
        givePageAllRoom(true);
        return;
    }
    const KeyboardType type = provider_.keyboardType();
    // Rebuilds on the first show or a type change only; styleKeys() clears styledShift_, so the
    // styleShift() below restyles the new shift and letter keys.
    if (!built_ || type != builtType_) {
        buildPanel(type);
        styleKeys();
    }
    styleShift();
    // Before the panel shows: showing it lays out the window at once.
    givePageAllRoom(false);
    setVisible(true);
}

void VirtualKeyboardOverlay::givePageAllRoom(bool all) {
    if (!pageArea_) return;
    QSizePolicy policy = pageArea_->sizePolicy();
    policy.setVerticalPolicy(all ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // Compared first so an unchanged policy is not set again, which would ask the layout to
    // recompute on every refresh.
    if (policy != pageArea_->sizePolicy()) pageArea_->setSizePolicy(policy);
}

bool VirtualKeyboardOverlay::closeOverCoveredField() {
    const TextFieldBase* field = TextFieldBase::onScreenKeyboardField();
    if (!field || field->isInSight()) return false;
    provider_.hide();
    return true;
}

// While the keys are up, anything shown (a dialog, a search page) may cover their field.
void VirtualKeyboardOverlay::watchForCovers(bool watch) {
    // Installs or removes the filter only when the state changes, so it is never added twice;
    // without an application object nothing happens.
    if (watch == watching_ || !qApp) return;
    watching_ = watch;
    if (watch) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
}

bool VirtualKeyboardOverlay::eventFilter(QObject* watched, QEvent* event) {
    // A dialog and its children each send Show, so checkQueued_ folds them into one queued check.
    // The overlay's own Show, caused by refresh(), is ignored. The event is always passed on,
    // never consumed.
    if (event->type() == QEvent::Show && !checkQueued_ && watched != this) {
        // Once the new widget has taken its place, and a field in it the focus and the keys.
        checkQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                checkQueued_ = false;
                closeOverCoveredField();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

int VirtualKeyboardOverlay::heightOver(const QWidget* page) {
    const VirtualKeyboardOverlay* overlay = virtualKeyboardKey.currentState();
    // Not hidden rather than visible: the window is laid out while the panel is being shown.
    if (!page || !overlay || overlay->isHidden() || !overlay->pageArea_) return 0;
    const QWidget* area = overlay->pageArea_;
    // Only pages inside the page area sit above the panel; any other page gets 0.
    if (page != area && !area->isAncestorOf(page)) return 0;
    const QWidget* column = area->parentWidget();
    // The column's height less the page area's is what the panel and its spacing take: a column of
    // 800 with an area of 520 gives 280. It is clamped at 0.
    return column ? std::max(0, column->height() - area->height()) : 0;
}

QPushButton* VirtualKeyboardOverlay::makeKey(const QString& name, const QString& label, bool numeric) {
    auto* b = new QPushButton(label, panel_);
    b->setObjectName(QStringLiteral("key_") + name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedHeight(numeric ? 60 : 52);
    // An ignored horizontal policy makes keys share a row's width by their stretch factors alone,
    // not by their text width.
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    b->setIconSize(QSize(24, 24));
    if (name == QLatin1String("SHIFT")) {
        // A tap that closes the keyboard over a covered field is dropped, so no input or shift
        // toggle reaches a field the user cannot see.
        connect(b, &QPushButton::clicked, this, [this] {
            if (!closeOverCoveredField()) provider_.toggleShift();
        });
    } else {
        connect(b, &QPushButton::clicked, this, [this, name] {
            if (!closeOverCoveredField()) provider_.input(name);
        });
    }
    keys_.insert(name, b);
    return b;
}

void VirtualKeyboardOverlay::buildPanel(KeyboardType type) {
    // Deleting the old panel deletes its keys with it, so keys_ must be emptied before it holds
    // dangling pointers.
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
            // Stretch shares in the full keyboard: SPACE 4, other special keys 2, the rest 1. The
            // fourth row is 2 + 8 + 2 = 12 units, and SPACE against ENTER splits 4:2. Special keys
            // get no text because styleKeys gives them icons.
            int share = 1;
            if (!numeric && name == QLatin1String("SPACE")) share = 4;
            else if (!numeric && special) share = 2;
            row->addWidget(makeKey(name, special ? QString() : name, numeric), share);
        }
        rows->addLayout(row);
    }
    // block_'s layout is the QVBoxLayout made in the constructor, so the cast holds and the panel
    // lands below the header.
    static_cast<QVBoxLayout*>(block_->layout())->addWidget(panel_);
}

void VirtualKeyboardOverlay::styleKeys() {
    const bool numeric = builtType_ == KeyboardType::numeric;
    for (auto it = keys_.begin(); it != keys_.end(); ++it) {
        const QString& name = it.key();
        QPushButton* b = it.value();
        if (name == QLatin1String("BS")) {
            Look::setKind(b, QStringLiteral("key-backspace"));
            b->setIcon(AppIcons::icon(AppIcon::backspace, backspaceInk(), 24));
        } else if (name == QLatin1String("ENTER")) {
            Look::setKind(b, QStringLiteral("key-enter"));
            b->setIcon(AppIcons::icon(AppIcon::keyboardReturn, panel(), 24));
        } else if (name == QLatin1String("SPACE")) {
            Look::setKind(b, QStringLiteral("key"));
            b->setIcon(AppIcons::icon(AppIcon::spaceBar, QColor(Qt::white), 24));
        } else if (name != QLatin1String("SHIFT")) {
            Look::setKind(b, numeric ? QStringLiteral("key-large") : QStringLiteral("key"));
        }
    }
    styledShift_.reset();
}

void VirtualKeyboardOverlay::styleShift() {
    const bool shift = provider_.shiftOn();
    // Skips the restyle while the shift state matches what was last applied.
    if (styledShift_ == shift) return;
    styledShift_ = shift;
    if (QPushButton* b = keys_.value(QStringLiteral("SHIFT"))) {
        Look::setKind(b, shift ? QStringLiteral("key-shift-on") : QStringLiteral("key"));
        b->setIcon(AppIcons::icon(AppIcon::arrowUpward, shift ? panel() : cyan(), 24));
    }
    // The keypad has no letters, and no SHIFT key either, so the lookup above finds nothing there.
    if (builtType_ == KeyboardType::numeric) return;
    for (auto it = keys_.begin(); it != keys_.end(); ++it) {
        const QString& name = it.key();
        // Only one-character letter names change: "Q" reads "q" with shift off. Digits and "."
        // fail isLetter and keep their text.
        if (name.size() == 1 && name.at(0).isLetter()) it.value()->setText(shift ? name.toUpper() : name.toLower());
    }
}
