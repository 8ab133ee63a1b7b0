/*
 * Builds a centred page of a title and a note line, and lets the home shell ask for a page by id,
 * getting the built screen when one exists and this page otherwise.
 */
#include "screens/start/unavailable_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "screens/start/home_pages.h"
#include "widgets/look.h"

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
    Look::setKind(this, QStringLiteral("page"));
    Look::setFont(title_, 26, true);
    Look::setKind(title_, QStringLiteral("primary"));
    Look::setFont(note_, 16);
    Look::setKind(note_, QStringLiteral("body"));
}

QString UnavailablePage::noteFor(const QString& title) {
    // "Reports" gives "Reports is not available in this version yet."
    return title + QStringLiteral(" is not available in this version yet.");
}

// Both are read back from the labels, so they return the text currently shown.
QString UnavailablePage::title() const { return title_->text(); }
QString UnavailablePage::note() const { return note_->text(); }

QWidget* createHomePage(const QString& id, const QString& title, QWidget* parent) {
    // A null from HomePages::create means no screen exists for the id, so a page carrying the
    // title is made instead.
    if (QWidget* page = HomePages::create(id, parent)) return page;
    return new UnavailablePage(title, parent);
}
