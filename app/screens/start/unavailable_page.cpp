#include "screens/start/unavailable_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "providers/shell/theme_provider.h"
#include "screens/start/home_pages.h"

UnavailablePage::UnavailablePage(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("unavailablePage"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    title_ = new QLabel(title, this);
    note_ = new QLabel(noteFor(title), this);
    for (QLabel* l : {title_, note_}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        column->addWidget(l);
    }
    column->addStretch(1);
    connect(&ThemeProvider::instance(), &ThemeProvider::changed, this, &UnavailablePage::applyTheme);
    applyTheme();
}

QString UnavailablePage::noteFor(const QString& title) {
    return title + QStringLiteral(" is not available in this version yet.");
}

QString UnavailablePage::title() const { return title_->text(); }
QString UnavailablePage::note() const { return note_->text(); }

void UnavailablePage::applyTheme() {
    const ThemeData theme = ThemeProvider::instance().themeData();
    const QColor text = theme.bodyLarge.value_or(theme.dark ? QColor(Qt::white) : theme.onSurface);
    setStyleSheet(QStringLiteral("QWidget#unavailablePage { background: %1; }").arg(theme.scaffoldBackground.name(QColor::HexArgb)));
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: 26px; font-weight: bold;").arg(theme.primary.name()));
    note_->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(text.name()));
}

QWidget* createHomePage(const QString& id, const QString& title, QWidget* parent) {
    if (QWidget* page = HomePages::create(id, parent)) return page;
    return new UnavailablePage(title, parent);
}
