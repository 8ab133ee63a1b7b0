#pragma once
#include <QString>
#include <string_view>

// An overload report: a field "OL" between commas or blanks, as CAS-type frames send it
// ("OL,GS,+999999,kg"). Its digits are the scale's range marker, never a load.
bool isOverloadFrame(std::string_view frame);
inline bool isOverloadFrame(const QString& frame) {
    const QByteArray bytes = frame.toLatin1();
    return isOverloadFrame(std::string_view(bytes.constData(), size_t(bytes.size())));
}
