#pragma once
#include <QString>

// A customer's phone number shows only its first four and last three digits wherever it is
// written for anyone but the customer (receipts, logs): "0712345678" and "+254 712 345 678"
// become "0712***678". Anything else is returned unchanged.
QString maskPhone(const QString& phone);

// `text` with every Kenyan phone number in it masked as above: 07xxxxxxxx and 01xxxxxxxx, and
// 2547xxxxxxxx with or without "+" and blanks between the groups. Digits that run on (a
// barcode, an epoch time) are not a phone number and stay.
QString maskPhonesIn(const QString& text);
