/*
 * Builds the scale configuration tab, whose controls edit the selected scale through
 * ScaleTestProvider, and the diagnostic map card that reports that scale's connection. User edits
 * go straight to the provider through textEdited and clicked handlers, which fire only on user
 * action. updateControllers copies the provider's text values into the fields, and
 * refresh(canEdit) syncs chips, radio rows, captions, enabled states and the map card. A
 * remembered profile name keeps the BLE profile box showing the last chosen profile until
 * clearProfile forgets it.
 */
#include "screens/devices/scale_config_tab.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "providers/devices/scale_settings_rules.h"
#include "providers/devices/scale_test_provider.h"
#include "providers/shell/theme_provider.h"
#include "widgets/literal_text.h"
#include "widgets/look.h"

using namespace deviceparts;

namespace {

// Wraps chips onto further lines when the row is short.
class WrapRow : public QWidget {
public:
    explicit WrapRow(QWidget* parent) : QWidget(parent) {}
    // The row has no layout, so the widget is only reparented here and place positions it by hand.
    void add(QWidget* w) {
        w->setParent(this);
        items_.append(w);
    }
    // Height depends on width because a narrower row wraps more chips; heightForWidth runs place
    // without moving anything, only to measure.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // Assumes a 400 px width for the hint, and for the minimum when no width is known yet.
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    QSize minimumSizeHint() const override { return {100, heightForWidth(width() > 0 ? width() : 400)}; }

protected:
    // Repositions every chip whenever the row is resized.
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Lays items left to right with 8 px gaps and starts a new line when the next item would pass
    // width, unless it is first on its line, so an over-wide item is still placed. With width 300
    // and three 100 by 32 chips, the third would end at 316, so it wraps to y = 40 and 72 is
    // returned.
    int place(int width, bool move) const {
        int x = 0, y = 0, lineHeight = 0;
        for (QWidget* w : items_) {
            const QSize s = w->sizeHint();
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += lineHeight + 8;
                lineHeight = 0;
            }
            if (move) w->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 8;
            lineHeight = std::max(lineHeight, s.height());
        }
        return y + lineHeight;
    }
    QList<QWidget*> items_;
};

}  // namespace

ScaleConfigTab::ScaleConfigTab(ScaleTestProvider& scales, QWidget* parent) : QWidget(parent), scales_(scales) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    // Fills the given CaptionedField member and returns its outer box for the layout, so each
    // field's edit and caption stay reachable for later updates.
    const auto field = [&](CaptionedField& f, const QString& caption) {
        f = captionedField(caption, {}, this);
        return f.box;
    };

    v->addWidget(sectionHeader(QStringLiteral("IDENTITY"), this));
    v->addWidget(field(name_, QStringLiteral("SCALE NAME (DISPLAY ONLY)")));
    // Renames the scale at the provider's selected index on each keystroke.
    connect(name_.edit, &QLineEdit::textEdited, this,
            [this](const QString& text) { scales_.setScaleName(scales_.selectedScaleIndex(), text); });

    v->addWidget(sectionHeader(QStringLiteral("DIAGNOSTIC HARDWARE MAP"), this));
    map_ = new ScaleMapCard(this);
    v->addWidget(map_);

    v->addWidget(sectionHeader(QStringLiteral("SERIAL BUS FREQUENCY"), this));
    auto* rates = new WrapRow(this);
    for (int rate : labelpage::kBaudRates) {
        auto* chip = new ChoiceChip(QString::number(rate), rates);
        // A click only informs the provider; refresh later marks the chip whose rate the provider
        // holds.
        connect(chip, &QPushButton::clicked, this, [this, rate] { scales_.setBaudRate(rate); });
        baudChips_.append({rate, chip});
        rates->add(chip);
    }
    v->addWidget(rates);

    v->addWidget(sectionHeader(QStringLiteral("PARSING PROTOCOL"), this));
    for (int i = 0; i < kScaleParsingMethodCount; ++i) {
        const auto method = static_cast<ScaleParsingMethod>(i);
        auto* row = new QRadioButton(literalText(parsingMethodLabel(method)), this);
        // Auto-exclusion is off so the provider drives the checks: a click sets the method, then
        // the clicked row is set to match the provider. This undoes the click's own toggle when
        // the provider kept another method or when a row that was already checked is clicked;
        // refresh unchecks the other rows.
        row->setAutoExclusive(false);
        QFont f = row->font();
        f.setBold(true);
        row->setFont(f);
        row->setMinimumHeight(row->sizeHint().height() + 10);
        connect(row, &QRadioButton::clicked, this, [this, method, row] {
            scales_.setParsingMethod(method);
            row->setChecked(scales_.parsingMethod() == method);
        });
        methods_.append(row);
        v->addWidget(row);
    }

    v->addWidget(sectionHeader(QStringLiteral("BLE CONFIGURATION"), this));
    auto* profileCaption = new QLabel(QStringLiteral("LOAD PREDEFINED PROFILE"), this);
    Look::setFont(profileCaption, 10, true);
    v->addWidget(profileCaption);
    profiles_ = new QComboBox(this);
    profiles_->setPlaceholderText(QStringLiteral("Select a Scale Profile"));
    profiles_->addItems(scalepage::kBleProfiles);
    profiles_->setCurrentIndex(-1);
    profiles_->setMinimumHeight(38);
    connect(profiles_, &QComboBox::activated, this, [this](int index) {
        const QString name = profiles_->itemText(index);
        // An empty item name is ignored; otherwise the name is kept so updateControllers can
        // reselect it, and the fields are reloaded to show what the profile applied.
        if (name.isEmpty()) return;
        profile_ = name;
        scales_.applyBleProfile(name);
        updateControllers();
    });
    v->addWidget(profiles_);
    v->addWidget(field(service_, QStringLiteral("SERVICE UUID")));
    v->addWidget(field(weightChar_, QStringLiteral("WEIGHT CHARACTERISTIC UUID")));
    v->addWidget(field(writeChar_, QStringLiteral("WRITE CHARACTERISTIC UUID")));
    // Each UUID edit copies the whole BLE configuration, changes one field and writes it back, so
    // the other two keep their provider values.
    connect(service_.edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        BleScaleConfig c = scales_.bleConfig();
        c.serviceUuid = text;
        scales_.updateBleConfig(c);
    });
    connect(weightChar_.edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        BleScaleConfig c = scales_.bleConfig();
        c.weightCharacteristicUuid = text;
        scales_.updateBleConfig(c);
    });
    connect(writeChar_.edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        BleScaleConfig c = scales_.bleConfig();
        c.writeCharacteristicUuid = text;
        scales_.updateBleConfig(c);
    });

    v->addWidget(sectionHeader(QStringLiteral("ADVANCED PARSING CONFIG"), this));
    v->addWidget(field(regex_, QStringLiteral("CUSTOM REGEX PATTERN")));
    connect(regex_.edit, &QLineEdit::textEdited, this, [this](const QString& t) { scales_.setCustomRegex(t); });
    auto* replaceRow = new QHBoxLayout;
    replaceRow->addWidget(field(replace_, QStringLiteral("REPLACE PATTERN (OPTIONAL)")), 1);
    replaceRow->addWidget(field(replaceWith_, QStringLiteral("REPLACE WITH")), 1);
    v->addLayout(replaceRow);
    connect(replace_.edit, &QLineEdit::textEdited, this, [this](const QString& t) { scales_.setCustomReplacePattern(t); });
    connect(replaceWith_.edit, &QLineEdit::textEdited, this, [this](const QString& t) { scales_.setCustomReplaceWith(t); });
    v->addWidget(field(terminator_, QStringLiteral("DATA TERMINATOR (HEX)")));
    connect(terminator_.edit, &QLineEdit::textEdited, this, [this](const QString& t) { scales_.setTerminatorHex(t); });

    // Builds a command field with HEX and ASCII chips; the caption starts in its hex form, and
    // refresh switches it to match the provider's mode.
    const auto commandRow = [&](CaptionedField& f, bool isZero, ChoiceChip*& hex, ChoiceChip*& ascii) {
        auto* row = new QHBoxLayout;
        row->addWidget(field(f, scalepage::commandCaption(isZero, true)), 1);
        hex = new ChoiceChip(QStringLiteral("HEX"), this);
        ascii = new ChoiceChip(QStringLiteral("ASCII"), this);
        row->addWidget(hex, 0, Qt::AlignBottom);
        row->addWidget(ascii, 0, Qt::AlignBottom);
        v->addLayout(row);
        QLineEdit* edit = f.edit;
        connect(edit, &QLineEdit::textEdited, this, [this, isZero](const QString& text) {
            // Typed text goes to the hex or the ASCII setter according to the mode the provider
            // holds at that moment.
            if (isZero) scales_.isZeroCommandHex() ? scales_.setZeroCommandHex(text) : scales_.setZeroCommandAscii(text);
            else scales_.isTareCommandHex() ? scales_.setTareCommandHex(text) : scales_.setTareCommandAscii(text);
        });
        for (bool toHex : {true, false}) {
            // Switching the mode reloads the field from the provider's display text for the new
            // mode, replacing whatever was typed.
            connect(toHex ? hex : ascii, &QPushButton::clicked, this, [this, isZero, toHex, edit] {
                if (isZero) {
                    scales_.setIsZeroCommandHex(toHex);
                    edit->setText(scales_.zeroCommandDisplay());
                } else {
                    scales_.setIsTareCommandHex(toHex);
                    edit->setText(scales_.tareCommandDisplay());
                }
            });
        }
    };
    commandRow(zero_, true, zeroHex_, zeroAscii_);
    commandRow(tare_, false, tareHex_, tareAscii_);

    const auto actionButton = [&](const QString& label) {
        auto* b = new ActionButton(label, this);
        return b;
    };
    v->addWidget(sectionHeader(QStringLiteral("DEVICE PERSISTENCE"), this));
    forget_ = actionButton(QStringLiteral("FORGET SAVED CONNECTION"));
    v->addWidget(forget_);
    v->addWidget(sectionHeader(QStringLiteral("BACKUP & RECOVERY"), this));
    auto* backup = new QHBoxLayout;
    export_ = actionButton(QStringLiteral("EXPORT CONFIG"));
    import_ = actionButton(QStringLiteral("IMPORT CONFIG"));
    backup->addWidget(export_, 1);
    backup->addWidget(import_, 1);
    v->addLayout(backup);
    connect(forget_, &QPushButton::clicked, this, &ScaleConfigTab::forgetRequested);
    connect(export_, &QPushButton::clicked, this, &ScaleConfigTab::exportRequested);
    connect(import_, &QPushButton::clicked, this, &ScaleConfigTab::importRequested);

    // Loads the provider's current values into the fields before the tab is first used.
    updateControllers();
}

void ScaleConfigTab::updateControllers() {
    const ScaleConnection& slot = scales_.selected();
    // setText does not emit textEdited, so loading values here writes nothing back to the
    // provider.
    name_.edit->setText(slot.config.name);
    service_.edit->setText(scales_.bleConfig().serviceUuid);
    weightChar_.edit->setText(scales_.bleConfig().weightCharacteristicUuid);
    // The write characteristic is optional; a missing value shows as an empty field.
    writeChar_.edit->setText(scales_.bleConfig().writeCharacteristicUuid.value_or(QString()));
    zero_.edit->setText(scales_.zeroCommandDisplay());
    tare_.edit->setText(scales_.tareCommandDisplay());
    regex_.edit->setText(scales_.customRegex());
    replace_.edit->setText(scales_.customReplacePattern());
    replaceWith_.edit->setText(scales_.customReplaceWith());
    terminator_.edit->setText(scales_.terminatorHex());
    const QSignalBlocker block(profiles_);
    // Signals stay blocked while the index is set; a remembered name that is not in the profile
    // list gives -1, the blank placeholder state.
    profiles_->setCurrentIndex(profile_ ? int(scalepage::kBleProfiles.indexOf(*profile_)) : -1);
}

void ScaleConfigTab::clearProfile() {
    // Forgets the remembered profile and blanks the box without emitting signals.
    profile_.reset();
    const QSignalBlocker block(profiles_);
    profiles_->setCurrentIndex(-1);
}

void ScaleConfigTab::refresh(bool canEdit) {
    // Applies the editing right to every text field, then marks chips and radio rows for the
    // provider's current values.
    for (auto* f : {&name_, &service_, &weightChar_, &writeChar_, &regex_, &replace_, &replaceWith_, &terminator_,
                    &zero_, &tare_})
        setFieldEditable(f->edit, canEdit);
    for (auto& [rate, chip] : baudChips_) chip->setState(scales_.baudRate() == rate, canEdit);
    for (int i = 0; i < methods_.size(); ++i) {
        QRadioButton* row = methods_[i];
        const bool on = int(scales_.parsingMethod()) == i;
        // Compares first so unchanged rows are not touched.
        if (row->isChecked() != on) row->setChecked(on);
        if (row->isEnabled() != canEdit) row->setEnabled(canEdit);
    }
    profiles_->setEnabled(canEdit);
    // Each HEX chip and its ASCII partner get opposite selections from the same provider flag.
    zeroHex_->setState(scales_.isZeroCommandHex(), canEdit);
    zeroAscii_->setState(!scales_.isZeroCommandHex(), canEdit);
    tareHex_->setState(scales_.isTareCommandHex(), canEdit);
    tareAscii_->setState(!scales_.isTareCommandHex(), canEdit);
    // Captions follow each command's current hex or ASCII mode.
    setTextIfChanged(zero_.caption, scalepage::commandCaption(true, scales_.isZeroCommandHex()));
    setTextIfChanged(tare_.caption, scalepage::commandCaption(false, scales_.isTareCommandHex()));
    forget_->setEnabled(canEdit);
    export_->setEnabled(canEdit);
    import_->setEnabled(canEdit);
    map_->refresh(scales_.selected());
}

ScaleMapCard::ScaleMapCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("scaleMap"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 14, 16, 14);
    heading_ = new QLabel(this);
    QFont f = heading_->font();
    f.setBold(true);
    heading_->setFont(f);
    v->addWidget(heading_);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    Look::setKind(rule, QStringLiteral("rule"));
    v->addWidget(rule);
    lines_ = new QWidget(this);
    auto* grid = new QGridLayout(lines_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(4);
    grid->setColumnMinimumWidth(0, 130);
    grid->setColumnStretch(1, 1);
    v->addWidget(lines_);
    warning_ = new QLabel(this);
    warning_->setWordWrap(true);
    Look::setFont(warning_, 0, true);
    warning_->hide();
    raw_ = new QLabel(this);
    raw_->setWordWrap(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    raw_->setFont(mono);
    Look::setKind(raw_, QStringLiteral("tip-neutral"));
    raw_->hide();
    v->addWidget(warning_);
    v->addWidget(raw_);
}

void ScaleMapCard::refresh(const ScaleConnection& slot) {
    // The card is styled as connected or not on every call, while the grid below is rebuilt only
    // when the line texts change.
    setTextIfChanged(heading_, scalepage::mapHeading(slot));
    Look::setKind(this, slot.isConnected ? QStringLiteral("wash-primary") : QStringLiteral("outlined-card"));

    QStringList texts;
    const auto lines = scalepage::mapLines(slot);
    // Each line is keyed as caption, a bar and value, so a change to a line's kind alone does not
    // trigger a rebuild.
    for (const auto& l : lines) texts << (l.caption + QLatin1Char('|') + l.value);
    if (texts != shown_) {
        shown_ = texts;
        auto* grid = static_cast<QGridLayout*>(lines_->layout());
        // takeAt(0) empties the grid one item at a time, deleting each label and its layout item.
        while (QLayoutItem* item = grid->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        int r = 0;
        for (const auto& l : lines) {
            // Row lines put a muted caption in column 0 and a monospace value in column 1. Other
            // kinds span both columns: status lines show their value, the rest their caption, and
            // headings get a 10 pt font and 6 px above.
            if (l.kind == scalepage::MapLine::Kind::row) {
                auto* caption = new QLabel(l.caption, lines_);
                Look::setFont(caption, 10, true);
                Look::setKind(caption, QStringLiteral("muted"));
                auto* value = new QLabel(l.value, lines_);
                value->setFont(mono);
                grid->addWidget(caption, r, 0);
                grid->addWidget(value, r, 1);
            } else {
                auto* text = new QLabel(l.kind == scalepage::MapLine::Kind::status ? l.value : l.caption, lines_);
                const bool heading = l.kind == scalepage::MapLine::Kind::heading;
                Look::setFont(text, heading ? 10 : 0, true);
                if (heading) text->setContentsMargins(0, 6, 0, 0);
                Look::setKind(text, QStringLiteral("primary"));
                grid->addWidget(text, r, 0, 1, 2);
            }
            ++r;
        }
    }
    // Any warning shows the warning label: the no-data case in the warning style, and every other
    // case with the mismatch text in the danger style. Only a format mismatch also shows the raw
    // data received.
    const auto w = scalepage::warning(slot);
    warning_->setVisible(w != scalepage::Warning::none);
    raw_->setVisible(w == scalepage::Warning::formatMismatch);
    if (w != scalepage::Warning::none) {
        setTextIfChanged(warning_, QStringLiteral("⚠  ") +
                                       (w == scalepage::Warning::noData ? scalepage::kNoDataWarning : scalepage::kMismatchWarning));
        Look::setKind(warning_, w == scalepage::Warning::noData ? QStringLiteral("notice-warning") : QStringLiteral("notice-danger"));
    }
    if (w == scalepage::Warning::formatMismatch) setTextIfChanged(raw_, QStringLiteral("RAW: ") + slot.rawData);
}

// Returns the keys last shown, each as caption, a bar and value.
QStringList ScaleMapCard::lineTexts() const { return shown_; }
// isVisibleTo checks visibility relative to the card, so the text is reported even when the card
// itself is off screen; when no warning applies, an empty string is returned.
QString ScaleMapCard::warningText() const { return warning_->isVisibleTo(const_cast<ScaleMapCard*>(this)) ? warning_->text() : QString(); }
