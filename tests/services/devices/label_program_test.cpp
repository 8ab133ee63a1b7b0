/*
 * Tests label templates and the TSPL and ZPL programs built from them. LabelTemplate reads and
 * writes its JSON form and rejects any value of the wrong kind. substituteLabelData fills {{key}}
 * placeholders from a LabelData. itemLabelProgram picks the protocol from LabelPrinterSettings and
 * prints either a fixed item layout or a stored template, while TsplBuilder and ZplBuilder are
 * also driven directly. Every time comes from one fixed moment, so dates in the output are exact.
 */
#include <gtest/gtest.h>

#include "services/devices/label_print_job.h"
#include "services/devices/label_template.h"
#include "services/devices/tspl_builder.h"
#include "services/devices/zpl_builder.h"

namespace {

// Expands to a new DateTime at each use, so every call sees the same moment.
#define kNow DateTime::local(2024, 3, 5, 14, 7, 9)

// TSPL programs end lines with CR LF and ZPL with LF, so each test splits on its own separator.
QStringList linesOf(const QString& program, const QString& sep) { return program.split(sep); }

// Every component gets the id "c1"; each template built here holds a single component, so ids
// never clash.
LabelComponent component(LabelComponentType type, double x, double y, const QString& data = {}, Json props = Json::object()) {
    LabelComponent c;
    c.id = QStringLiteral("c1");
    c.type = type;
    c.x = x;
    c.y = y;
    c.data = data;
    c.properties = std::move(props);
    return c;
}

LabelTemplate templateOf(QList<LabelComponent> components) {
    LabelTemplate t;
    t.components = std::move(components);
    return t;
}

// Weight 0.22, unit price 1000 and total 220 feed the weight and price placeholders below, and
// "P1" is what {{productCode}} becomes.
LabelData labelData() {
    return itemLabelData(QStringLiteral("Kalvoro Mart"), QStringLiteral("Beef"), 0.22, 1000, 220,
                                      QStringLiteral("P1"), QStringLiteral("123"), QStringLiteral("kg"), kNow);
}
#define kData labelData()

// A 13-digit barcode, so the fixed layout chooses EAN-13.
ItemLabel beefSteak() {
    return ItemLabel{QStringLiteral("2246810013757"), QStringLiteral("2246810"), QStringLiteral("Beef Steak"),
                     QStringLiteral("Kalvoro Mart"), QStringLiteral("kg"), 500, 1000, 0.5, false};
}

}  // namespace

TEST(LabelTemplateTest, ReadsDefaultsAndRoundTrips) {
    const LabelTemplate empty = LabelTemplate::fromJsonString(QStringLiteral("{}"));
    EXPECT_EQ(empty.name, QStringLiteral("Untitled Label"));
    EXPECT_EQ(empty.widthMm, 60);
    EXPECT_EQ(empty.heightMm, 40);
    EXPECT_EQ(empty.direction, 1);
    EXPECT_TRUE(empty.components.isEmpty());
    EXPECT_FALSE(empty.id);

    const QString text = QStringLiteral(
        R"({"id":"7","name":"New Label","widthMm":50,"heightMm":30.5,"direction":0,"components":[)"
        R"({"id":"a","type":0,"x":10,"y":2.5,"data":"{{productName}}","properties":{"font":"2","zz":[1,{"q":true}]}}]})");
    LabelTemplate t = LabelTemplate::fromJsonString(text);
    // Whole numbers come back as doubles (50 becomes 50.0, x 10 becomes 10.0), keys are written in
    // a fixed order, and unknown nested properties such as "zz" survive untouched.
    EXPECT_EQ(t.toJsonString(),
              QStringLiteral(R"({"id":"7","name":"New Label","widthMm":50.0,"heightMm":30.5,"direction":0,"components":[)"
                             R"({"id":"a","type":0,"x":10.0,"y":2.5,"data":"{{productName}}","properties":{"font":"2","zz":[1,{"q":true}]}}]})"));
    EXPECT_EQ(LabelTemplate::fromJsonString(t.toJsonString()), t);
    // The space in the name becomes an underscore and the .klb extension is added.
    EXPECT_EQ(t.exportFileName(), QStringLiteral("New_Label.klb"));
}

TEST(LabelTemplateTest, WrongKindsFailTheWholeRead) {
    // A single wrong value anywhere throws LabelTemplateError for the whole text: a non-object
    // root, a double direction, a numeric id or name, a text width, components not an array, a
    // text or out-of-range type, a component without id, numeric data, array properties, a
    // non-object component, and truncated JSON.
    const char* bad[] = {
        R"([])",
        R"({"direction":1.0})",
        R"({"id":5})",
        R"({"name":3})",
        R"({"widthMm":"60"})",
        R"({"components":{}})",
        R"({"components":[{"id":"a","type":"0"}]})",
        R"({"components":[{"id":"a","type":5}]})",
        R"({"components":[{"type":0}]})",
        R"({"components":[{"id":"a","type":0,"data":1}]})",
        R"({"components":[{"id":"a","type":0,"properties":[]}]})",
        R"({"components":[1]})",
        R"({"name":)",
    };
    for (const char* text : bad) EXPECT_THROW(LabelTemplate::fromJsonString(QString::fromUtf8(text)), LabelTemplateError) << text;
}

TEST(LabelTemplateTest, Substitution) {
    struct Case {
        const char* data;
        Json props;
        const char* expected;
    };
    // Weights print with three decimals and prices as whole numbers, and shelfDate is the sale
    // date plus two days. A dateFormat property applies to saleDate and saleTime alike, so both
    // print the same date text. Keys match exactly, so another case, inner spaces or an unknown
    // name stay as written.
    const Case cases[] = {
        {"{{storeName}} / {{footerName}}", Json::object(), "Kalvoro Mart / Kalvoro Mart"},
        {"weight: {{weight}}", Json::object(), "weight: 0.220"},
        {"{{weight}} {{unit}} @ {{unitPrice}} = {{totalPrice}}", Json::object(), "0.220 kg @ 1000 = 220"},
        {"{{saleDate}} {{saleTime}} {{shelfDate}}", Json::object(), "2024.03.05 14:07:09 2024.03.07"},
        {"{{saleDate}} {{saleTime}}", Json{{"dateFormat", "dd/MM/yy"}}, "05/03/24 05/03/24"},
        {"{{Weight}} {{ weight }} {{nope}}", Json::object(), "{{Weight}} {{ weight }} {{nope}}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(substituteLabelData(component(LabelComponentType::text, 0, 0, QString::fromUtf8(c.data), c.props), kData),
                  QString::fromUtf8(c.expected));
    }
    // A value holding a later key's placeholder is filled again.
    const LabelData chained = itemLabelData(QStringLiteral("{{unit}}"), {}, 2, 0, 0, {}, {}, QStringLiteral("PC"), kNow);
    // storeName yields "{{unit}}", which the later unit step turns into PC; a weight of 2 in
    // pieces prints as a whole number.
    EXPECT_EQ(substituteLabelData(component(LabelComponentType::text, 0, 0, QStringLiteral("{{storeName}} {{weight}}")), chained),
              QStringLiteral("PC 2"));
}

TEST(TsplZplTest, FixedLayoutOfAnItemLabel) {
    // Default settings give TSPL on a 60 by 40 mm label with a 3 mm gap.
    LabelPrinterSettings settings;
    const QString tspl = itemLabelProgram(settings, beefSteak(), {}, kNow);
    const QStringList t = linesOf(tspl, QStringLiteral("\r\n"));
    EXPECT_EQ(t[0], QStringLiteral("SIZE 60.0 mm,40.0 mm"));
    EXPECT_EQ(t[1], QStringLiteral("GAP 3 mm,0"));
    EXPECT_EQ(t[2], QStringLiteral("DIRECTION 1"));
    // The store name is upper-cased and centred across the label.
    EXPECT_TRUE(t.contains(QStringLiteral(R"(TEXT 119,15,"2",0,1,1,"KALVORO MART")")));
    EXPECT_TRUE(t.contains(QStringLiteral(R"(TEXT 20,110,"2",0,1,1,"1000.00")")));
    EXPECT_TRUE(t.contains(QStringLiteral(R"(TEXT 180,110,"2",0,1,1,"0.500")")));
    EXPECT_TRUE(t.contains(QStringLiteral(R"(TEXT 380,110,"2",0,1,1,"500.00")")));
    EXPECT_TRUE(t.contains(QStringLiteral(R"(BARCODE 139,145,"EAN13",70,1,0,2,2,"2246810013757")")));
    // The shelf date prints two days after kNow.
    EXPECT_TRUE(t.contains(QStringLiteral(R"(TEXT 360,255,"1",0,1,1,"2024.03.07")")));
    EXPECT_TRUE(tspl.endsWith(QStringLiteral("PRINT 1\r\n")));

    settings.protocol = LabelPrinterSettings::Protocol::zpl;
    const QStringList z = linesOf(itemLabelProgram(settings, beefSteak(), {}, kNow), QStringLiteral("\n"));
    // ZPL opens with ^XA, the page width and length in dots and ^MNN, and it closes with ^XZ.
    EXPECT_EQ(z.mid(0, 4), (QStringList{"^XA", "^PW479", "^LL319", "^MNN"}));
    EXPECT_TRUE(z.contains(QStringLiteral("^FO89,145^BY2")));
    EXPECT_TRUE(z.contains(QStringLiteral("^BEN,70,Y,N^FD2246810013757^FS")));
    EXPECT_EQ(z.last(), QStringLiteral("^XZ"));
}

TEST(TsplZplTest, DeletedTemplatePrintsTheFixedLayoutWithoutPriceDecimals) {
    LabelPrinterSettings settings;
    settings.selectedLabelTemplateId = QStringLiteral("9");
    // Template "9" no longer exists because the lookup yields nothing, so the fixed layout prints,
    // but with prices stripped of decimals while the weight keeps three.
    const QString tspl = itemLabelProgram(settings, beefSteak(), [](qint64) { return std::nullopt; }, kNow);
    EXPECT_TRUE(tspl.contains(QStringLiteral(R"(TEXT 20,110,"2",0,1,1,"1000")")));
    EXPECT_TRUE(tspl.contains(QStringLiteral(R"(TEXT 180,110,"2",0,1,1,"0.500")")));

    settings.selectedLabelTemplateId = QStringLiteral("x9");
    // A non-numeric id throws AppError; with that id still set, the cpcl protocol throws AppError
    // as well.
    EXPECT_THROW(itemLabelProgram(settings, beefSteak(), {}, kNow), AppError);
    settings.protocol = LabelPrinterSettings::Protocol::cpcl;
    EXPECT_THROW(itemLabelProgram(settings, beefSteak(), {}, kNow), AppError);
}

TEST(TsplZplTest, PiecesWeighWholeAndOffsetsApply) {
    LabelPrinterSettings settings;
    settings.verticalOffset = 2;
    ItemLabel pcs = beefSteak();
    pcs.unit = QStringLiteral("PC");
    pcs.weight = 1;
    pcs.applyOffset = true;
    const QString tspl = itemLabelProgram(settings, pcs, {}, kNow);
    // Unit PC with weight 1 prints the quantity as "1", not "1.000".
    EXPECT_TRUE(tspl.contains(QStringLiteral(R"(TEXT 180,110,"2",0,1,1,"1")")));
    // OFFSET follows GAP only when the label's applyOffset is set.
    EXPECT_TRUE(tspl.contains(QStringLiteral("GAP 3 mm,0\r\nOFFSET 2.0 mm\r\n")));
    settings.protocol = LabelPrinterSettings::Protocol::zpl;
    // ZPL shifts the label home instead, with 2 mm becoming 15 dots down.
    EXPECT_TRUE(itemLabelProgram(settings, pcs, {}, kNow).contains(QStringLiteral("^MNN\n^LH0,15\n")));
    settings.verticalOffset = 0.1;  // under one dot: no ZPL line, but TSPL writes it
    EXPECT_FALSE(itemLabelProgram(settings, pcs, {}, kNow).contains(QStringLiteral("^LH")));
    settings.protocol = LabelPrinterSettings::Protocol::tspl;
    EXPECT_TRUE(itemLabelProgram(settings, pcs, {}, kNow).contains(QStringLiteral("OFFSET 0.1 mm")));
    pcs.applyOffset = false;
    EXPECT_FALSE(itemLabelProgram(settings, pcs, {}, kNow).contains(QStringLiteral("OFFSET")));
}

TEST(TsplZplTest, FixedLayoutCentringAndBarcodeKinds) {
    FixedLabel l;
    // Thirty characters are too wide to centre, so the store text starts at x 0.
    l.storeName = QString(30, QLatin1Char('s'));
    l.barcode = QStringLiteral("12345");
    // A 5-character barcode is not EAN-13 and prints as Code 128 in both languages.
    const QString tspl = TsplBuilder(60, 40).build(l, kNow);
    EXPECT_TRUE(tspl.contains(QStringLiteral("TEXT 0,15,")));
    EXPECT_TRUE(tspl.contains(QStringLiteral(R"(,"128",70,1,0,2,2,"12345")")));
    EXPECT_TRUE(ZplBuilder(60, 40).build(l, kNow).contains(QStringLiteral("^BCN,70,Y,N,N^FD12345^FS")));
    l.barcode = QStringLiteral("12345678901A");
    // Twelve characters with a letter also fall back to Code 128.
    EXPECT_TRUE(TsplBuilder(60, 40).build(l, kNow).contains(QStringLiteral("\"128\"")));
    l.barcode.clear();
    EXPECT_FALSE(TsplBuilder(60, 40).build(l, kNow).contains(QStringLiteral("BARCODE")));
    EXPECT_FALSE(ZplBuilder(60, 40).build(l, kNow).contains(QStringLiteral("^BY")));
}

TEST(TsplZplTest, TemplateComponents) {
    struct Case {
        LabelComponent c;
        QStringList tspl;
        QStringList zpl;
    };
    // Coordinates are cut to whole dots (20.7 to 20, 25.5 to 25). TSPL text lines step by the
    // font's cell height times yMulti, 20 for font 2 and 12 for font 1; ZPL steps by 1.2 times the
    // height, 36 for 30 and 48 for 40. The blank middle line of "A\n\nB" prints nothing yet still
    // takes its step, so B lands two steps down. Rectangles default to 100 by 100 with thickness
    // 2, with TSPL giving end corners and ZPL width and height, so xEnd 105.5 makes a width of 80.
    const Case cases[] = {
        {component(LabelComponentType::text, 20.7, 50, QStringLiteral("A\n\nB")),
         {R"(TEXT 20,50,"2",0,1,1,"A")", R"(TEXT 20,90,"2",0,1,1,"B")"},
         {"^FO20,50^A0N,30,30^FDA^FS", "^FO20,122^A0N,30,30^FDB^FS"}},
        {component(LabelComponentType::text, 0, 0, QStringLiteral("a\nb"), Json{{"font", "1"}, {"yMulti", 2}, {"height", 40}}),
         {R"(TEXT 0,0,"1",0,1,2,"a")", R"(TEXT 0,24,"1",0,1,2,"b")"},
         {"^FO0,0^A0N,40,30^FDa^FS", "^FO0,48^A0N,40,30^FDb^FS"}},
        {component(LabelComponentType::rectangle, 20, 20), {"BOX 20,20,120,120,2"}, {"^FO20,20^GB100,100,2^FS"}},
        {component(LabelComponentType::rectangle, 25.5, 20, {}, Json{{"xEnd", 105.5}}), {"BOX 25,20,105,120,2"}, {"^FO25,20^GB80,100,2^FS"}},
        {component(LabelComponentType::line, 5, 6), {"BAR 5,6,200,2"}, {"^FO5,6^GB200,2,2^FS"}},
        {component(LabelComponentType::qrCode, 1, 2, QStringLiteral("{{productCode}}"), Json{{"width", 6}}),
         {R"(QRCODE 1,2,L,6,A,0,"P1")"}, {"^FO1,2^BQN,2,6^FDQA,P1^FS"}},
        {component(LabelComponentType::barcode, 3, 4, QStringLiteral("6901720002203")),
         {R"(BARCODE 3,4,"EAN13",70,1,0,2,2,"6901720002203")"}, {"^FO3,4^BY2", "^BEN,70,Y,N^FD6901720002203^FS"}},
        {component(LabelComponentType::barcode, 3, 4, QStringLiteral("ABC"), Json{{"type", "39"}, {"narrow", 3}}),
         {R"(BARCODE 3,4,"39",70,1,0,3,2,"ABC")"}, {"^FO3,4^BY3", "^BCN,70,Y,N,N^FDABC^FS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c.data.toStdString());
        const LabelTemplate tpl = templateOf({c.c});
        const QStringList t = linesOf(TsplBuilder(60, 40).buildFromTemplate(tpl, kData, 0, kNow), QStringLiteral("\r\n"));
        // TSPL component lines start after four header lines and are followed directly by PRINT 1.
        EXPECT_EQ(t.mid(4, c.tspl.size()), c.tspl);
        EXPECT_EQ(t.at(4 + c.tspl.size()), QStringLiteral("PRINT 1"));
        const QStringList z = linesOf(ZplBuilder(60, 40).buildFromTemplate(tpl, kData, 0), QStringLiteral("\n"));
        // ZPL components also start after four lines: ^XA, ^PW, ^LL and ^MNN.
        EXPECT_EQ(z.mid(4, c.zpl.size()), c.zpl);
    }
}

TEST(TsplZplTest, WrongPropertyKindsStopTheBuild) {
    // A fractional yMulti, a numeric font and a double rotation each throw instead of being
    // rounded or converted.
    const Json bad[] = {Json{{"yMulti", 1.5}}, Json{{"font", 2}}, Json{{"rotation", 90.0}}};
    for (const Json& p : bad) {
        const LabelTemplate tpl = templateOf({component(LabelComponentType::text, 0, 0, QStringLiteral("x"), p)});
        EXPECT_THROW(TsplBuilder(60, 40).buildFromTemplate(tpl, kData, 0, kNow), LabelTemplateError) << p.dump();
    }
    // ZPL checks its own properties, so a quoted text height and a fractional thickness both
    // throw.
    const LabelTemplate zplText = templateOf({component(LabelComponentType::text, 0, 0, QStringLiteral("x"), Json{{"height", "30"}})});
    EXPECT_THROW(ZplBuilder(60, 40).buildFromTemplate(zplText, kData, 0), LabelTemplateError);
    const LabelTemplate rect = templateOf({component(LabelComponentType::rectangle, 0, 0, {}, Json{{"thickness", 2.5}})});
    EXPECT_THROW(ZplBuilder(60, 40).buildFromTemplate(rect, kData, 0), LabelTemplateError);
}

TEST(TsplZplTest, TextCannotLeaveItsField) {
    const LabelComponent c = component(LabelComponentType::text, 0, 0, QStringLiteral("5\" ^XZ~JA_\x01 ok %1"));
    const QString tspl = TsplBuilder(60, 40).buildFromTemplate(templateOf({c}), kData, 0, kNow);
    // TSPL writes the double quote as \["] and drops the control character; ^, ~ and %1 pass
    // through as plain text.
    EXPECT_TRUE(tspl.contains(QStringLiteral(R"(TEXT 0,0,"2",0,1,1,"5\["] ^XZ~JA_ ok %1")")));
    const QString zpl = ZplBuilder(60, 40).buildFromTemplate(templateOf({c}), kData, 0);
    // Because the text holds ^ or ~, ZPL switches the field to ^FH hex escapes: ^ becomes _5E, ~
    // becomes _7E, and the escape character _ itself becomes _5F. The double quote stays, and the
    // control character is dropped.
    EXPECT_TRUE(zpl.contains(QStringLiteral("^FO0,0^A0N,30,30^FH^FD5\" _5EXZ_7EJA_5F ok %1^FS")));
    // A field without command characters keeps "_" as it is.
    EXPECT_EQ(ZplBuilder::field(QStringLiteral("a_b")), QStringLiteral("^FDa_b^FS"));
}
