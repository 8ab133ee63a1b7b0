/*
 * Counts inline setStyleSheet calls and literal colour forms in every .cpp and .h file under
 * app/screens and app/widgets, reading one line at a time, and checks each file's counts against a
 * committed baseline text file. countTree walks the tree and drops paper paths. countIn reads each
 * file, using code() to strip trailing comments. readBaseline parses the allowed counts. When
 * KALVORO_WRITE_LOOK_BASELINE is set, the first test rewrites the baseline from the current counts
 * instead of checking. The second test feeds single lines through countIn to pin down what it
 * matches.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTextStream>

// Screens take their colours from the roles and their look from kinds. This lists the literal
// colours and inline style sheets still left in the screens and shared widgets, and fails when a
// file has more than the committed list allows: the list may only shrink. Only what stands for
// paper (label canvas, receipt and label previews) and the fixed palettes of screens drawn the
// same in every theme (the landing and start-up wait, the on-screen keyboard) keep colours of
// their own.

namespace {

const QString kSource = QStringLiteral(KALVORO_SOURCE_DIR);
const QString kBaseline = kSource + QStringLiteral("/tests/ui/look_literals_baseline.txt");

struct Count {
    int sheets = 0;
    int colours = 0;
};

// Matching is by substring of the root-relative path, so any path containing "paper" or "preview"
// anywhere is skipped. Each listed stem ends in "." so it matches both the .cpp and the .h of that
// name.
bool isPaper(const QString& path) {
    static const QStringList paper{QStringLiteral("screens/devices/label_designer_canvas."),
                                   QStringLiteral("screens/devices/label_designer_painters."),
                                   QStringLiteral("screens/start/landing_palette."),
                                   QStringLiteral("widgets/keyboard_palette.")};
    if (path.contains(QStringLiteral("paper")) || path.contains(QStringLiteral("preview"))) return true;
    for (const QString& p : paper)
        if (path.contains(p)) return true;
    return false;
}

// Drops a trailing // comment (outside a string), so colours named in comments do not count.
QString code(const QString& line) {
    bool inString = false;
    for (int i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == u'"' && (i == 0 || line[i - 1] != u'\\')) inString = !inString;
        if (!inString && line[i] == u'/' && line[i + 1] == u'/') return line.left(i);
    }
    return line;
}

Count countIn(const QString& file) {
    // Every match counts one colour. The forms are hex #RGB/#RRGGBB/#AARRGGBB, QColor built from
    // digits, hex or a string, fromRgb/fromRgbF, 0xFF-prefixed ARGB literals, named Qt globals,
    // rgb()/rgba() with a digit, and colour words after a colour, background or border property.
    // For example, "background: rgba(0,0,0,40); color: white;" counts 2.
    static const QRegularExpression colour(QStringLiteral(
        R"(#[0-9A-Fa-f]{8}\b|#[0-9A-Fa-f]{6}\b|#[0-9A-Fa-f]{3}\b)"
        R"(|QColor(\s+\w+)?\s*[({]\s*(0x|\d|")|QColor::fromRgbF?\(\s*(0x|\d)|\b0x[Ff]{2}[0-9A-Fa-f]{6}\b)"
        R"(|Qt::(white|black|red|green|blue|cyan|magenta|yellow|gray|darkGray|lightGray|darkRed|darkGreen|darkBlue|darkYellow)\b)"
        R"(|rgba?\(\s*\d)"
        R"(|(color|background|border[-a-z]*)\s*:\s*[^;"]*\b(white|black|gray|grey|red|green|blue|orange)\b)"));
    static const QRegularExpression sheet(QStringLiteral(R"(setStyleSheet\s*\()"));
    Count c;
    QFile f(file);
    // An unreadable file counts as zero, so countTree leaves it out.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return c;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = code(in.readLine());
        if (line.trimmed().startsWith(u'*') || line.trimmed().startsWith(QStringLiteral("/*"))) continue;
        for (auto it = colour.globalMatch(line); it.hasNext(); it.next()) ++c.colours;
        for (auto it = sheet.globalMatch(line); it.hasNext(); it.next()) ++c.sheets;
    }
    return c;
}

QMap<QString, Count> countTree() {
    QMap<QString, Count> out;
    for (const QString& area : {QStringLiteral("app/screens"), QStringLiteral("app/widgets")}) {
        QDirIterator it(kSource + u'/' + area, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Keys are relative to the source root, the same form the baseline file stores.
            const QString relative = QDir(kSource).relativeFilePath(path);
            if (isPaper(relative)) continue;
            const Count c = countIn(path);
            // Only files with a nonzero count are stored, so a file brought down to zero drops out
            // of the map.
            if (c.sheets || c.colours) out.insert(relative, c);
        }
    }
    return out;
}

QMap<QString, Count> readBaseline() {
    QMap<QString, Count> out;
    QFile f(kBaseline);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
        // Lines without exactly three fields are ignored, and a non-numeric count reads as 0.
        if (parts.size() == 3) out.insert(parts[0], {parts[1].toInt(), parts[2].toInt()});
    }
    return out;
}

}  // namespace

TEST(LookLiterals, NoFileGainsAnInlineSheetOrALiteralColour) {
    const QMap<QString, Count> now = countTree();
    if (qEnvironmentVariableIsSet("KALVORO_WRITE_LOOK_BASELINE")) {
        QFile f(kBaseline);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate));
        QTextStream out(&f);
        out << "# file, inline setStyleSheet calls, literal colours: may only go down\n";
        for (auto it = now.begin(); it != now.end(); ++it)
            out << it.key() << ' ' << it.value().sheets << ' ' << it.value().colours << '\n';
        // Write mode checks nothing.
        return;
    }
    const QMap<QString, Count> allowed = readBaseline();
    // A missing or empty baseline fails here instead of letting every file pass.
    ASSERT_FALSE(allowed.isEmpty()) << "baseline missing: " << kBaseline.toStdString();
    int sheets = 0, colours = 0, lower = 0;
    for (auto it = now.begin(); it != now.end(); ++it) {
        // A file absent from the baseline gets {0, 0}, so any literal in a new file fails.
        const Count a = allowed.value(it.key());
        sheets += it.value().sheets;
        colours += it.value().colours;
        EXPECT_LE(it.value().sheets, a.sheets)
            << it.key().toStdString() << ": a new setStyleSheet call; give the widget a kind (Look::setKind) instead";
        EXPECT_LE(it.value().colours, a.colours)
            << it.key().toStdString() << ": a new literal colour; use a role of Look::roles() instead";
        // Files below their allowance and files that vanished (next loop) are only reported, never
        // failed.
        if (it.value().sheets < a.sheets || it.value().colours < a.colours) ++lower;
    }
    for (auto it = allowed.begin(); it != allowed.end(); ++it)
        if (!now.contains(it.key())) ++lower;
    std::printf("inline sheets left: %d, literal colours left: %d; %d baseline lines can be lowered\n", sheets,
                colours, lower);
}

TEST(LookLiterals, TheCounterSeesEveryFormAndSkipsComments) {
    const QString dir = QDir::tempPath() + QStringLiteral("/look_literals_case");
    QDir().mkpath(dir);
    struct Case {
        const char* line;
        int sheets;
        int colours;
    };
    const std::vector<Case> cases{
        {R"(w->setStyleSheet("color: #2e7d32;");)", 1, 1},
        {R"(QColor c(0x60, 0x7d, 0x8b);)", 0, 1},
        {R"(QColor c{12, 34, 56};)", 0, 1},
        {R"(p.fillRect(r, Qt::white);)", 0, 1},
        {R"(auto s = QStringLiteral("background: rgba(0,0,0,40); color: white;");)", 0, 2},
        {R"(constexpr QRgb k = 0xFF1976D2;)", 0, 1},
        {R"(inline const QColor kGreen{0x2E, 0x7D, 0x32};)", 0, 1},
        {R"(// the old #2e7d32 and QColor(0x60, 0, 0) in a comment)", 0, 0},
        {R"(Look::setKind(b, QStringLiteral("primary"));)", 0, 0},
        {R"(#include "widgets/look.h")", 0, 0},
    };
    for (const Case& c : cases) {
        const QString path = dir + QStringLiteral("/case.cpp");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // No newline is written, and readLine still returns the last line.
        f.write(c.line);
        f.close();
        const Count got = countIn(path);
        EXPECT_EQ(got.sheets, c.sheets) << c.line;
        EXPECT_EQ(got.colours, c.colours) << c.line;
    }
    QDir(dir).removeRecursively();
}
