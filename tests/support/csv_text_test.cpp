/*
 * Checks csvField and csvRow. Text holding a comma, quote, line feed or carriage return is wrapped
 * in quotes, with inner quotes doubled. Text starting with =, +, -, @, tab or carriage return gets
 * a leading apostrophe so spreadsheets read it as text, and the apostrophe goes inside any quotes.
 * Cells built with CsvCell::number are written as given, even when negative.
 */
#include <gtest/gtest.h>

#include "support/csv_text.h"

TEST(CsvText, FieldsAreQuotedAndFormulasDisarmed) {
    struct Case {
        CsvCell cell;
        const char* expected;
    };
    const Case cases[] = {
        {"Beef", "Beef"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"=1+1", "'=1+1"},
        {"+254700", "'+254700"},
        {"-5 kg", "'-5 kg"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTab", "'\tTab"},
        {"\rCR", "\"'\rCR\""},
        {"=1+1, \"x\"", "\"'=1+1, \"\"x\"\"\""},
        {"a=b", "a=b"},
        {CsvCell::number("-3"), "-3"},
        {CsvCell::number("2.625"), "2.625"},
    };
    for (const auto& c : cases) EXPECT_EQ(csvField(c.cell), QString::fromUtf8(c.expected)) << c.expected;
    EXPECT_EQ(csvRow({"a", CsvCell::number("-1"), "b,c"}), "a,-1,\"b,c\"");
}
