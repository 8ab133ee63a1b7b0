#pragma once
#include <QString>

// Buttons, radio buttons, check boxes and tabs read "&" as a shortcut marker and hide it
// ("WIPE & RESYNC" shows "WIPE _RESYNC"). Every text bound for one passes here and is shown
// as written; the till's touch controls have no shortcuts to lose.
inline QString literalText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }
