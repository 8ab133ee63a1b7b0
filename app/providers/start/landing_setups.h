#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

// One card of the landing carousel: a kind of business the system serves.
struct POSSetup {
    QString number;   // "01" .. "08"
    QString title;
    QStringList tags;  // three, upper case
    QString description;
    QColor accentColor;
    QString icon;  // the illustration's symbol, by name
    QColor tintColor;
};

namespace LandingSetups {
const QList<POSSetup>& setups();
// "TYPE 04 / 08": the total is always the fixed "08".
QString typeLabel(const POSSetup& setup);
// "NEXT", or "GET STARTED" on the last card.
QString buttonLabel(int currentPage, int count);
}  // namespace LandingSetups
