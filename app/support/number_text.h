#pragma once
#include <QString>

// Fixed decimals, rounding the exact binary value with ties away from zero
// (2.5 -> "3", 0.125 -> "0.13", 1.005 -> "1.00", -0.4 -> "-0").
QString toFixed(double value, int decimals);

// Shortest text that reads back as the same double; whole values keep ".0"
// (500 -> "500.0"); exponent form at 1e21 and above or below 1e-6.
QString numberText(double value);

// Reads a stored or received decimal number (exponents allowed); ok=false when the text is not
// a finite number. Typed amounts and quantities go through TypedNumber::read instead.
double parseNumber(const QString& text, bool* ok = nullptr);
