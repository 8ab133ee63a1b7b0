/*
 * Fuzzes the scale connection, the label template reader and the TSPL and ZPL builders with seeded
 * random input, checking bounds and invariants rather than exact outputs. Scale connections get
 * random byte chunks while their terminator, parsing method and regex settings are swapped
 * mid-stream, and after each delivery the receive buffer, the log and the net weight must stay
 * bounded and finite. Template JSON is mutated from a valid seed, and whatever reads must
 * round-trip and either build or throw LabelTemplateError. Hostile texts go through both builders,
 * and shapeOf strips the printed text so the programs can be compared with those built from plain
 * values.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <random>

#include "services/devices/label_template.h"
#include "services/devices/scale_connection.h"
#include "services/devices/tspl_builder.h"
#include "services/devices/zpl_builder.h"
#include "testlib/console_capture.h"

namespace {

// A macro rather than a constant, so each use expands to its own DateTime::local call; every test
// takes its clocks and sale dates from the same moment.
#define kNow DateTime::local(2024, 3, 5, 10, 0, 0)

// About one pick in four is any byte value and the rest come from frameChars, so most chunks look
// like partial weight frames with noise in them.
QByteArray randomBytes(std::mt19937& rng, int size) {
    static const char frameChars[] = "0123456789.,-+ kgKGlbST WN=:\r\n\t\x01\xff";
    QByteArray out;
    out.reserve(size);
    for (int i = 0; i < size; ++i) {
        // sizeof frameChars - 1 leaves the string literal's terminating NUL out of the choices;
        // the random-byte branch draws from rng() a second time for the byte itself.
        out.append(rng() % 4 == 0 ? static_cast<char>(rng() & 0xFF) : frameChars[rng() % (sizeof frameChars - 1)]);
    }
    return out;
}

}  // namespace

// Random deliveries: bytes, chunk sizes, terminators, methods and custom patterns. Nothing may
// crash or hang, and the bounds hold after every delivery.
TEST(ScaleLabelFuzzTest, RandomDeliveries) {
    ConsoleCapture console;  // bad random patterns write their console lines here
    // A fixed seed makes every run replay the same deliveries, so a failure reproduces.
    std::mt19937 rng(20241214);
    // The terminators include the empty one, a text that is not hex digits and repeated line
    // feeds, so unusable terminators are exercised too.
    const QString terminators[] = {"0A", "0D0A", "03", "", "ZZ", "0A0A0A", "2C"};
    // Some of these patterns compile and some do not ("(", "(\\d+)("), and nested repeats such as
    // "((\\d+)+)+x" can backtrack heavily; the elapsed-time check at the end catches a pattern
    // that stalls parsing.
    const QString patterns[] = {"(-?\\d+\\.?\\d*)", "(\\d+)(", "(a|b)*c", "((\\d+)+)+x", "\\d+", "(?<w>\\d+)",
                                "([0-9]*)*[.]", "", "(", "(.*?)kg"};
    std::vector<ScaleConnection> conns;
    // Eight connections built from i % 3, giving the constructor 0, 1, 2, 0, 1, 2, 0, 1;
    // deliveries interleave across their separate buffers.
    for (int i = 0; i < 8; ++i) conns.emplace_back(i % 3);
    QElapsedTimer t;
    t.start();
    DateTime now = kNow;
    for (int n = 0; n < 200000; ++n) {
        ScaleConnection& s = conns[rng() % conns.size()];
        // About one delivery in 500 reconfigures the chosen connection, so a change can land while
        // its buffer still holds a partial frame.
        if (rng() % 500 == 0) {
            s.config.terminatorHex = terminators[rng() % std::size(terminators)];
            s.config.parsingMethod = static_cast<ScaleParsingMethod>(rng() % kScaleParsingMethodCount);
            s.config.customRegex = patterns[rng() % std::size(patterns)];
            // Half the time the replace pattern is a null QString; the replacement is a dot or
            // "$1", which refers to a group that some patterns lack.
            s.config.customReplacePattern = rng() % 2 ? QString() : patterns[rng() % std::size(patterns)];
            s.config.customReplaceWith = rng() % 2 ? QStringLiteral(".") : QStringLiteral("$1");
        }
        // Mostly 1 to 64 bytes; about one chunk in 50 uses modulus 3000 and so is 1 to 3000 bytes,
        // which is what tests the buffer bound.
        const int size = 1 + static_cast<int>(rng() % (rng() % 50 == 0 ? 3000 : 64));
        // The clock advances 0 to 29 ms per delivery, so handleData sees both same-millisecond
        // bursts and gaps.
        now = now.addMSecs(rng() % 30);
        s.handleData(randomBytes(rng, size), now);
        // Checked after every delivery, so a buffer that overshoots and is trimmed only later
        // still fails.
        ASSERT_LE(s.rxBuffer.size(), ScaleConnection::kBufferLimit);
        ASSERT_LE(s.receivedData.size(), ScaleConnection::kLogLimit);
        // Garbage digits, empty captures and huge numbers must never leave the weight as NaN or
        // infinity.
        ASSERT_TRUE(std::isfinite(s.netWeight()));
    }
    EXPECT_LT(t.elapsed(), 60000);
}

// Random and mutated template texts either read (and then round-trip and build or fail with a
// type error) or fail with their read error.
TEST(ScaleLabelFuzzTest, RandomTemplateTexts) {
    std::mt19937 rng(7);
    // A valid template with one component of each type number from 0 to 4, so that most edits land
    // close to valid JSON.
    const QString seed = QStringLiteral(
        R"({"id":null,"name":"Shelf","widthMm":60.0,"heightMm":40.0,"direction":1,"components":[)"
        R"({"id":"a","type":0,"x":20.7,"y":50.0,"data":"{{productName}}\n{{weight}} {{unit}}","properties":{"font":"2","yMulti":1}},)"
        R"({"id":"b","type":1,"x":10.0,"y":100.0,"data":"{{barcode}}","properties":{"type":"AUTO","height":70}},)"
        R"({"id":"c","type":3,"x":20.0,"y":20.0,"data":"","properties":{"xEnd":105.5}},)"
        R"({"id":"d","type":4,"x":300.0,"y":10.0,"data":"{{productCode}}","properties":{"width":4}},)"
        R"({"id":"e","type":2,"x":0.0,"y":200.0,"data":"","properties":{"width":400,"height":3}}]})");
    // JSON tokens, key names, the out-of-range number 1e400, an escaped NUL and a ZPL label end,
    // spliced in to make documents that are nearly right.
    const QString pieces[] = {"{", "}", "[", "]", ",", ":", "\"", "1", "-2", "2.5", "true", "null", "\"x\"",
                              "\"type\"", "\"properties\"", "\"components\"", "\"{{weight}}\"", "1e400", "\\u0000", "^XZ"};
    // The store name carries a quote, a caret and a tilde, all of which are special in TSPL or
    // ZPL, so every template that builds also exercises escaping.
    const LabelData data = itemLabelData(QStringLiteral("S\"t^o~re"), QStringLiteral("N"), 1.5, 100, 150,
                                         QStringLiteral("P"), QStringLiteral("123456789012"), QStringLiteral("kg"), kNow);
    int read = 0;
    for (int n = 0; n < 50000; ++n) {
        QString text = seed;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // at may equal text.size(), which insert and remove accept, but indexing does not;
            // that is why the replace branch checks it.
            const int at = static_cast<int>(rng() % (text.size() + 1));
            switch (rng() % 3) {
            case 0: text.remove(at, 1 + static_cast<int>(rng() % 6)); break;
            case 1: text.insert(at, pieces[rng() % std::size(pieces)]); break;
            default:
                if (at < text.size()) text[at] = QChar(static_cast<ushort>(32 + rng() % 95));
            }
        }
        // One text in ten is replaced by 0 to 79 raw Latin-1 bytes, which tests the reader on
        // input with no JSON structure at all.
        if (rng() % 10 == 0) text = QString::fromLatin1(randomBytes(rng, static_cast<int>(rng() % 80)));
        LabelTemplate tpl;
        try {
            tpl = LabelTemplate::fromJsonString(text);
        } catch (const LabelTemplateError&) {
            continue;
        }
        ++read;
        // Writing and re-reading must give an equal template; the mutated text is printed so the
        // failure can be reproduced.
        ASSERT_EQ(LabelTemplate::fromJsonString(tpl.toJsonString()), tpl) << text.toStdString();
        // A template that reads may still be rejected by a builder, but only with
        // LabelTemplateError; the built programs are discarded.
        try {
            TsplBuilder(60, 40).buildFromTemplate(tpl, data, 0, kNow);
            ZplBuilder(60, 40).buildFromTemplate(tpl, data, 0);
        } catch (const LabelTemplateError&) {
        }
    }
    // Guards against mutations so destructive that the round-trip and build checks never run; with
    // the fixed seed this count is deterministic.
    EXPECT_GT(read, 1000);
}

namespace {

// The program with every printed text cut away: the commands, their places and their order.
QStringList shapeOf(const QString& program) {
    QStringList out;
    for (const QString& line : program.split(QRegularExpression(QStringLiteral("\r?\n")))) {
        // Caret lines are treated as ZPL: everything from ^FD on is field data, and ^FH is dropped
        // as well, so "^FO10,20^FH^FDBeef" becomes "^FO10,20" whether or not the field was
        // hex-escaped.
        if (line.startsWith(QLatin1Char('^'))) {
            const qsizetype fd = line.indexOf(QStringLiteral("^FD"));
            out << (fd < 0 ? line : line.left(fd).remove(QStringLiteral("^FH")));
        } else {
            // Other lines are treated as TSPL, cut at the last ',"', so 'TEXT
            // 10,20,"2",0,1,1,"Beef"' keeps 'TEXT 10,20,"2",0,1,1' and the quoted font argument
            // stays in the shape.
            const qsizetype quote = line.lastIndexOf(QStringLiteral(",\""));
            out << (quote < 0 ? line : line.left(quote));
        }
    }
    return out;
}

// Returns "B", then up to 11 pieces, then "f". Each piece is either "1.00", which looks like a
// number, or one line-breaking, separator, control or escape-relevant character. The fixed letters
// keep the value non-empty whatever is drawn.
QString hostileText(std::mt19937& rng) {
    static const char16_t pieces[] = {u'\n', u'\r', u'\t', u'\v', u'\f', 0x1c, 0x1d, 0x1e, 0x7f,
                                      0x85, 0x9b, 0x2028, u'"', u'^', u'~', u'_', u'\\', u'{', u'}'};
    QString out = QStringLiteral("B");
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
        if (rng() % 3 == 0) out += QStringLiteral("1.00");
        else out += QChar(pieces[rng() % std::size(pieces)]);
    }
    return out + QLatin1Char('f');
}

}  // namespace

// Names, units and codes holding line feeds and other control characters fill their own place
// only: the programs have the lines, places and commands of a plain name.
TEST(ScaleLabelFuzzTest, HostileValuesKeepTheProgramShape) {
    LabelTemplate tpl;
    // Only id, y and data are set; all other fields keep LabelComponent's defaults.
    const auto text = [](const char* id, double y, const char* data) {
        LabelComponent c;
        c.id = QString::fromLatin1(id);
        c.y = y;
        c.data = QString::fromLatin1(data);
        return c;
    };
    tpl.components = {text("store", 15, "{{storeName}}"), text("name", 50, "{{productName}}"),
                      text("price", 110, "{{unitPrice}}"), text("two", 150, "{{productName}}\n{{weight}} {{unit}}"),
                      text("code", 200, "{{productCode}} / {{footerName}}"), text("date", 230, "{{saleDate}}")};
    // Control characters come from the template's date format as well as from the data.
    tpl.components[5].properties = Json{{"dateFormat", "yyyy'\n'MM'\r'dd"}};
    LabelComponent qr;
    qr.id = QStringLiteral("qr");
    qr.type = LabelComponentType::qrCode;
    qr.data = QStringLiteral("{{productName}}");
    tpl.components << qr;
    // Builds both programs from the four varying texts, with every other value fixed, and reduces
    // each one to its shape, so two results are equal exactly when only the printed text differs.
    const auto programs = [&](const QString& store, const QString& name, const QString& unit, const QString& code) {
        const LabelData data = itemLabelData(store, name, 0.5, 1000, 500, code, QStringLiteral("123"), unit, kNow);
        return std::pair{shapeOf(TsplBuilder(60, 40).buildFromTemplate(tpl, data, 0, kNow)),
                         shapeOf(ZplBuilder(60, 40).buildFromTemplate(tpl, data, 0))};
    };
    const auto plain = programs(QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("kg"), QStringLiteral("P"));
    // Pins the plain TSPL shape at seven TEXT lines, so a builder that drops or doubles text lines
    // cannot pass by matching its own output.
    ASSERT_EQ(plain.first.filter(QRegularExpression(QStringLiteral("^TEXT "))).size(), 7);

    // Hand-made values that attack the framing: repeated and trailing line ends, a value that is
    // itself a TSPL TEXT command, one that closes and reopens a ZPL label, and NEL and separator
    // characters.
    const QString crafted[] = {QStringLiteral("Beef\n\n\n1.00"), QStringLiteral("Beef\r\n1.00\r\n"),
                               QStringLiteral("A\nTEXT 0,0,\"2\",0,1,1,\"X\""), QStringLiteral("A\n^XZ^XA^FDx"),
                               QStringLiteral("A\x85" "B\x1c" "C")};
    for (const QString& name : crafted) {
        SCOPED_TRACE(name.toStdString());
        // The store, the name and the code all get the crafted text; only the unit stays plain.
        EXPECT_EQ(programs(name, name, QStringLiteral("kg"), name), plain);
    }
    std::mt19937 rng(32);
    for (int i = 0; i < 3000; ++i) {
        const QString store = hostileText(rng), name = hostileText(rng), unit = hostileText(rng), code = hostileText(rng);
        ASSERT_EQ(programs(store, name, unit, code), plain) << name.toStdString() << " / " << store.toStdString();
    }
}
