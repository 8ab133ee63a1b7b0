/*
 * Shows a centred placeholder page: the store's name, a fixed note that the sale screen is not
 * available, and whether the store data has finished loading. The constructor stacks three labels
 * between equal stretches. It hooks refresh to the change signals of both the inventory and theme
 * providers, then calls refresh once so the page is filled before either signal fires. Each
 * refresh rereads both singletons and resets colours and texts.
 */
#include "screens/start/home_placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "providers/store/inventory_provider.h"
#include "providers/shell/theme_provider.h"

HomePlaceholderPage::HomePlaceholderPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homePlaceholderPage"));
    // This attribute lets the object-name stylesheet set in refresh paint the background of this
    // plain QWidget.
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    title_ = new QLabel(this);
    note_ = new QLabel(QStringLiteral("The sale screen is not available in this version yet."), this);
    status_ = new QLabel(this);
    for (QLabel* label : {title_, note_, status_}) {
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
        column->addSpacing(8);
    }
    column->addStretch(1);
    // Each connection uses this page as its context, so it ends when the page is destroyed.
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, this, &HomePlaceholderPage::refresh);
    connect(&ThemeProvider::instance(), &ThemeProvider::changed, this, &HomePlaceholderPage::refresh);
    refresh();
}

QString HomePlaceholderPage::statusText() const { return status_->text(); }

void HomePlaceholderPage::refresh() {
    const auto& store = InventoryProvider::instance();
    const ThemeData theme = ThemeProvider::instance().themeData();
    // A transparent page background lets the root's picture through.
    setStyleSheet(QStringLiteral("QWidget#homePlaceholderPage { background: %1; }")
                      .arg(theme.scaffoldBackground.name(QColor::HexArgb)));
    // Body text uses bodyLarge when the theme sets it and onSurface otherwise; the title uses
    // primary.
    const QColor text = theme.bodyLarge.value_or(theme.onSurface);
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: 32px; font-weight: bold;").arg(theme.primary.name()));
    note_->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(text.name()));
    status_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(text.name()));
    title_->setText(store.settings().storeName);
    status_->setText(store.isInitialized() ? QStringLiteral("Store data loaded.") : QStringLiteral("Loading store data..."));
}
