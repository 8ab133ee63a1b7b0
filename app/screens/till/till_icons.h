#pragma once
#include <QColor>
#include <QIcon>

// The line icons of the sale screen, drawn in one colour.
enum class TillIcon { search, scan, cart, pause, basket, tag, removeCircle, star, split, person, close, chevronUp,
                      chevronDown, bag, cloudDone, sync, receipt, label, plus, camera, bin, cartPlus, handTouch, assignment,
                      scale, printer, server, cloudUpload, personSearch, expense, arrowBack };

namespace TillIcons {
QIcon icon(TillIcon icon, QColor colour, int size = 24);
QPixmap pixmap(TillIcon icon, QColor colour, int size);
}  // namespace TillIcons
