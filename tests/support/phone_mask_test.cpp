#include <gtest/gtest.h>

#include "support/phone_mask.h"

TEST(MaskPhonesIn, MasksEveryPhoneNumberInFreeTextAndNothingElse) {
    const std::vector<std::pair<QString, QString>> cases = {
        // Where phone numbers turn up in log lines: query arguments, reply bodies, error texts.
        {R"(Table: members | Where: phone = ? | Args: ["0712345678"])", R"(Table: members | Where: phone = ? | Args: ["0712***678"])"},
        {R"({"PhoneNumber":254712345678,"phone":"+254712345678"})", R"({"PhoneNumber":0712***678,"phone":"0712***678"})"},
        {"FROM +254 712 345 678 and 0722 000 333.", "FROM 0712***678 and 0722***333."},
        {"0110123456,0712345678", "0110***456,0712***678"},
        // Not phone numbers: kept as they are.
        {"barcode 5012345678900", "barcode 5012345678900"},     // 13 digits
        {"sale 1709622000 at 10:00", "sale 1709622000 at 10:00"},  // epoch seconds
        {"ref ORD1709622000000", "ref ORD1709622000000"},
        {"07123456789", "07123456789"},                          // one digit too many
        {"071234567", "071234567"},                              // one too few
        {"2547123456789", "2547123456789"},
        {"already 0712***678", "already 0712***678"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(maskPhonesIn(in), out) << in.toStdString();
}
