/*
 * Checks the pure helpers that turn stock-transfer JSON records into display text and request
 * bodies: the date chip, history titles, status tones, item-line fallbacks, the new-transfer
 * draft, and the receive and fulfil forms. Each test builds its JSON in place and compares the
 * helper's output exactly, so the expectations act as a record of which keys are tried first and
 * which inputs make a whole result empty.
 */
#include <gtest/gtest.h>

#include <QHash>

#include "providers/cloud/transfer_rules.h"

using namespace TransferRules;

TEST(TransferRulesTest, TheDateChipNamesTheRangeOrAllDates) {
    EXPECT_EQ(dateChipLabel(std::nullopt, std::nullopt), "ALL DATES");
    // The end time 23:59 does not reach the label, which shows only month and day for both ends.
    EXPECT_EQ(dateChipLabel(DateTime::local(2025, 1, 5), DateTime::local(2025, 2, 10, 23, 59)), "JAN 05 - FEB 10");
}

TEST(TransferRulesTest, HistoryEntriesAreOutgoingWhenSentFromThisBranchWhateverTheIdType) {
    // The first record holds the sender id as a number and the second as a string; both are
    // compared against the branch id text, so 7 matches "7" and "8" does not.
    const Json numeric{{"id", 5}, {"from_branch_id", 7}, {"to_branch", "Kilimani"}, {"from_branch", "Westlands"}};
    const Json text{{"id", 6}, {"from_branch_id", "8"}, {"to_branch", "Westlands"}, {"from_branch", "Kilimani"}};
    EXPECT_TRUE(isOutgoing(numeric, QStringLiteral("7")));
    EXPECT_EQ(historyTitle(numeric, QStringLiteral("7")), "TR#5 To: Kilimani");
    EXPECT_FALSE(isOutgoing(text, QStringLiteral("7")));
    EXPECT_EQ(historyTitle(text, QStringLiteral("7")), "TR#6 From: Kilimani");
    EXPECT_FALSE(isOutgoing(numeric, std::nullopt));  // an unlinked terminal sends nothing
}

TEST(TransferRulesTest, StatusBadgesComparedInLowerCase) {
    const std::pair<const char*, const char*> cases[] = {{"Shipped", "info"},    {"PARTIAL", "warning"},
                                                         {"cancelled", "danger"}, {"Received", "success"},
                                                         {"pending", "neutral"}};
    // Mixed-case inputs such as "Shipped" and "PARTIAL" must give the same tone as their
    // lower-case form, and "pending" is expected to fall to the neutral tone.
    for (const auto& [status, tone] : cases) EXPECT_EQ(statusTone(QString::fromLatin1(status)), tone) << status;
}

TEST(TransferRulesTest, ItemLinesFallBackToTheRequestKeys) {
    // When both keys are present, "item_name" wins; "itemName" is read only when it is absent.
    EXPECT_EQ(lineName(Json{{"item_name", "Milk"}, {"itemName", "x"}}), "Milk");
    EXPECT_EQ(lineName(Json{{"itemName", "Bread"}}), "Bread");
    // "qty_shipped" wins over "orderedQty"; a whole value prints bare as "4" while 2.5 keeps its
    // fraction.
    EXPECT_EQ(lineQty(Json{{"qty_shipped", 4}, {"orderedQty", 9}}), "QTY: 4");
    EXPECT_EQ(lineQty(Json{{"orderedQty", 2.5}}), "QTY: 2.5");
    // The stored "2025-01-05 14:07:00" loses its year and seconds.
    EXPECT_EQ(shortDate(Json{{"created_at", "2025-01-05 14:07:00"}}, "created_at"), "Jan 05, 14:07");
}

TEST(TransferRulesTest, ANewTransferIsSentOnlyWithADestinationAndALine) {
    NewTransferDraft d;
    EXPECT_FALSE(d.canSend(false));
    d.addLine(3, QStringLiteral("Milk"), 2);
    EXPECT_FALSE(d.canSend(false));
    d.setDestination(Json{{"id", "8"}, {"name", "Kilimani"}});
    EXPECT_TRUE(d.canSend(false));
    // Passing true refuses sending even though both a destination and a line are in place.
    EXPECT_FALSE(d.canSend(true));
    d.addLine(3, QStringLiteral("Milk"), 0.5);  // the same item twice is two lines
    EXPECT_EQ(d.lines(), Json::array({Json{{"itemId", 3}, {"name", "Milk"}, {"qty", 2.0}},
                                      Json{{"itemId", 3}, {"name", "Milk"}, {"qty", 0.5}}}));
    // The quantity 2 was stored as 2.0 and is shown with one decimal, unlike lineQty, which prints
    // whole numbers bare.
    EXPECT_EQ(NewTransferDraft::quantityText(d.lines()[0]), "Quantity: 2.0");
    EXPECT_EQ(d.destinationId(), 8);
    // Indexes shift after a removal, so removing index 0 twice clears both lines.
    d.removeLine(0);
    d.removeLine(0);
    EXPECT_FALSE(d.canSend(false));

    d.setDestination(Json{{"id", "HQ"}, {"name", "Head office"}});
    // A non-numeric id such as "HQ" yields no destination id rather than a number.
    EXPECT_EQ(d.destinationId(), std::nullopt);
}

TEST(TransferRulesTest, ReceivingSharesOneFieldPerItemCode) {
    const Json transfer{{"id", 31},
                        {"items", Json::array({Json{{"item_code", "C-Milk"}, {"qty_shipped", 4}},
                                               Json{{"item_code", "C-Bread"}, {"qty_shipped", 2.5}},
                                               Json{{"item_code", "C-Milk"}, {"qty_shipped", 1}}})}};
    // The repeated "C-Milk" code appears once, in the order of its first appearance.
    EXPECT_EQ(receiveCodes(transfer), (QStringList{"C-Milk", "C-Bread"}));
    // The prefill comes from the first "C-Milk" line's 4; the later line's 1 is not added.
    EXPECT_EQ(receivePrefill(transfer, "C-Milk"), "4");
    EXPECT_EQ(receivePrefill(transfer, "C-Bread"), "2.5");
    QHash<QString, QString> fields{{"C-Milk", "4"}, {"C-Bread", "2"}};
    EXPECT_EQ(receiveMap(transfer, [&](const QString& c) { return fields.value(c); }),
              (Json{{"C-Milk", 4.0}, {"C-Bread", 2.0}}));
    fields["C-Bread"] = "two";
    // A single field that does not parse makes the whole map empty rather than partial.
    EXPECT_EQ(receiveMap(transfer, [&](const QString& c) { return fields.value(c); }), std::nullopt);
}

TEST(TransferRulesTest, AFulfilmentSendsEveryLineAndNothingWhenAFieldIsCleared) {
    const Json request{{"requester_branch_id", "8"},
                       {"requester_local_id", 14},
                       {"items", Json::array({Json{{"itemId", "3"}, {"itemName", "Milk"}, {"orderedQty", 6}},
                                              Json{{"itemId", 4}, {"itemName", "Bread"}, {"orderedQty", 2.5}}})}};
    // The string "3" and the number 4 are both read as integer keys.
    EXPECT_EQ(fulfilKeys(request), (QList<qint64>{3, 4}));
    QHash<qint64, QString> fields{{3, fulfilPrefill(request, 3)}, {4, fulfilPrefill(request, 4)}};
    EXPECT_EQ(fields[3], "6");
    EXPECT_EQ(fulfilLines(request, [&](qint64 id) { return fields.value(id); }),
              Json::array({Json{{"itemId", 3}, {"qty", 6.0}}, Json{{"itemId", 4}, {"qty", 2.5}}}));
    fields[4] = "0";  // sent too
    EXPECT_EQ(fulfilLines(request, [&](qint64 id) { return fields.value(id); })->at(1), (Json{{"itemId", 4}, {"qty", 0.0}}));
    fields[3] = "";
    // An empty field makes the whole list empty, unlike the "0" above, which is still sent.
    EXPECT_EQ(fulfilLines(request, [&](qint64 id) { return fields.value(id); }), std::nullopt);
    EXPECT_EQ(integerOf(request, "requester_branch_id"), 8);
    EXPECT_EQ(integerOf(request, "requester_local_id"), 14);
}
