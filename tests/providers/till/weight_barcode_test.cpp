#include <gtest/gtest.h>

#include "providers/till/weight_barcode.h"

TEST(WeightBarcode, ReadsItemKeyAndQuantity) {
    struct Case {
        const char* code;
        const char* key;
        double thousandths;
    };
    const std::vector<Case> cases = {
        {"2000123004507", "2000123", 450},  // 0.450 kg
        {"2912345020001", "2912345", 2000},  // two pieces
        {"6000001005008", "6000001", 500},   // half a piece
        {"6100001000013", "6100001", 1},
        {"20ABCDE000107", "20ABCDE", 10},    // not all digits, still read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto w = WeightBarcode::parse(c.code);
        ASSERT_TRUE(w.has_value());
        EXPECT_EQ(w->itemKey, c.key);
        EXPECT_EQ(w->thousandths, c.thousandths);
        EXPECT_DOUBLE_EQ(w->quantity(), c.thousandths / 1000);
    }
}

TEST(WeightBarcode, CodesThatAreLookedUpWhole) {
    for (const char* code : {
             "2000123000007",   // quantity field all zeros
             "20001230000",     // too short
             "200012300450",    // 12 characters
             "20001230045071",  // 14 characters
             "1900123004507",   // prefix below 20
             "3000123004507",
             "6200123004507",   // 62 is not a weight prefix
             "5900123004507",
             "2000123ABCDE7",   // quantity not a number
             "2000123-04507",   // negative quantity
             "2000123  inf7",   // not a finite number
             "",
         }) {
        EXPECT_FALSE(WeightBarcode::parse(code).has_value()) << code;
    }
}
