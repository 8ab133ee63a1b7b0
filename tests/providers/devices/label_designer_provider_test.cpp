/*
 * Drives the label designer provider inside a test environment with a recording share sheet and a
 * fake file picker, covering template creation, component editing, rotation, saving to the
 * database, export, import and barcode-rule storage. SetUp installs the share-sheet singleton and
 * the picker and creates the temporary export folder before each test, and TearDown clears the
 * singleton. Most tests watch the provider's changed signal through Changes and count stored rows
 * through DatabaseService, so they check both the in-memory selection and what reached storage.
 * The final test feeds hand-edited and fuzzed files to import and expects every refused file to
 * leave the selection as it was.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/share_sheet.h"
#include "providers/devices/label_designer_provider.h"
#include "providers/devices/label_designer_rules.h"
#include "services/database/database_service.h"
#include "testlib/fuzz.h"
#include "testlib/test_env.h"

namespace {

// Counts the designer's notifications.
struct Changes {
    // Using guard as the connection context drops the lambda when a Changes object is destroyed,
    // so the captured this is not called after a spy leaves scope.
    explicit Changes(LabelDesignerProvider& p) { QObject::connect(&p, &LabelDesignerProvider::changed, &guard, [this] { ++n; }); }
    int count() const { return n; }
    QObject guard;
    int n = 0;
};

class LabelDesignerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The singleton and the picker are installed before any test body runs, because export and
        // import reach them rather than the file system directly.
        share = std::make_shared<RecordingShareSheet>();
        ShareSheet::setInstance(share);
        picker = std::make_shared<FakeLabelFilePicker>();
        p.setFilePicker(picker);
        p.setTemporaryFolder(env.path(QStringLiteral("tmp")));
        // Creates the folder the provider was pointed at, so an export that falls back to sharing
        // has a place to write.
        QDir().mkpath(env.path(QStringLiteral("tmp")));
    }
    // Clearing the singleton keeps one test's recording sheet from receiving another test's calls.
    void TearDown() override { ShareSheet::setInstance(nullptr); }

    // A template holding one component, selected.
    LabelComponent withOne(LabelComponentType type, double x, double y, Json props) {
        // Every call uses id "c1" and data "A", and selecting the fresh template replaces the
        // current one, so each loop iteration starts from a clean selection.
        LabelTemplate t;
        LabelComponent c;
        c.id = QStringLiteral("c1");
        c.type = type;
        c.x = x;
        c.y = y;
        c.data = QStringLiteral("A");
        c.properties = std::move(props);
        t.components = {c};
        p.selectTemplate(t);
        return c;
    }
    // Reads the first component of whatever template is selected, so a template with at least one
    // component must be selected first.
    const LabelComponent& first() const { return p.selectedTemplate()->components.first(); }
    // Counts rows in the database rather than the provider's list, so it shows what a save
    // actually stored.
    int rowCount() { return static_cast<int>(DatabaseService::instance().getLabelTemplates().size()); }

    TestEnv env;
    LabelDesignerProvider p{false, nullptr};
    std::shared_ptr<RecordingShareSheet> share;
    std::shared_ptr<FakeLabelFilePicker> picker;
};

// A new template has no id until it is saved; it holds 17 default components with a barcode of
// type EAN13 at index 9 and the sale-time placeholder at index 14.
TEST_F(LabelDesignerTest, NewTemplateHoldsTheSeventeenDefaultComponents) {
    p.createNewTemplate();
    const auto& t = *p.selectedTemplate();
    EXPECT_FALSE(t.id.has_value());
    EXPECT_EQ(t.name, QStringLiteral("New Label"));
    EXPECT_EQ(t.widthMm, 60);
    EXPECT_EQ(t.heightMm, 40);
    ASSERT_EQ(t.components.size(), 17);
    EXPECT_EQ(t.components[0].id, QStringLiteral("def_store"));
    EXPECT_EQ(t.components[16].id, QStringLiteral("def_footer"));
    const auto& bc = t.components[9];
    EXPECT_EQ(bc.type, LabelComponentType::barcode);
    EXPECT_EQ(bc.properties["type"], "EAN13");
    EXPECT_EQ(t.components[14].data, QStringLiteral("{{saleTime}}"));
    EXPECT_TRUE(p.templates().isEmpty());  // not stored
}

TEST_F(LabelDesignerTest, PresetsAndNewComponents) {
    p.addNamedComponent(QStringLiteral("store"));  // nothing selected: nothing happens
    EXPECT_FALSE(p.selectedTemplate());
    p.selectTemplate(LabelTemplate{});
    Changes spy(p);
    p.addNamedComponent(QStringLiteral("sale_time"));  // no such preset
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(p.selectedTemplate()->components.isEmpty());

    // A new component gets a 36-character id and becomes the selected component.
    p.addNamedComponent(QStringLiteral("barcode"));
    ASSERT_EQ(p.selectedTemplate()->components.size(), 1);
    EXPECT_EQ(first().properties["type"], "AUTO");
    EXPECT_EQ(first().id.size(), 36);
    EXPECT_EQ(p.selectedComponent()->id, first().id);

    struct Case {
        LabelComponentType type;
        const char* data;
        const char* key;
        int value;
    } cases[] = {{LabelComponentType::text, "New Text", "xMulti", 1},
                 {LabelComponentType::line, "12345678", "width", 200},
                 {LabelComponentType::rectangle, "12345678", "xEnd", 100},
                 {LabelComponentType::qrCode, "12345678", "width", 4}};
    // Each type gets its own default data and property value, is placed at x 20, and the newest
    // component becomes the selection.
    for (const auto& c : cases) {
        p.addComponent(c.type);
        const auto& added = p.selectedTemplate()->components.last();
        EXPECT_EQ(added.data, QString::fromLatin1(c.data));
        EXPECT_EQ(added.x, 20);
        EXPECT_EQ(added.properties[c.key], c.value);
        EXPECT_EQ(p.selectedComponent()->id, added.id);
    }
}

TEST_F(LabelDesignerTest, MovingARectangleCarriesItsFarCorner) {
    struct Case {
        Json props;
        double x, dx, dy;
        double xEnd, yEnd;
    } cases[] = {
        {Json{{"xEnd", 100}, {"yEnd", 100}}, 20, 5, 0, 105, 100},
        {Json::object(), 20, 5, 0, 125, 120},
        {Json{{"xEnd", 100}, {"yEnd", 100}}, 20, -1.5, 10, 98.5, 110},
    };
    // A missing corner is filled in 100 past the start, so moving from (20, 20) by (5, 0) gives
    // 125 and 120, while a stored corner of 100 simply shifts by the same delta.
    for (const auto& c : cases) {
        withOne(LabelComponentType::rectangle, c.x, 20, c.props);
        p.moveComponent(QStringLiteral("c1"), c.dx, c.dy);
        EXPECT_EQ(first().x, c.x + c.dx);
        EXPECT_EQ(first().properties["xEnd"].get<double>(), c.xEnd);
        EXPECT_EQ(first().properties["yEnd"].get<double>(), c.yEnd);
    }
    // A text has no corner to move; an unknown id does nothing.
    withOne(LabelComponentType::text, 20, 20, Json::object());
    Changes spy(p);
    p.moveComponent(QStringLiteral("nope"), 5, 5);
    EXPECT_EQ(spy.count(), 0);
    p.moveComponent(QStringLiteral("c1"), 5, 5);
    // Moving a text leaves its properties without any corner keys.
    EXPECT_FALSE(first().properties.contains("xEnd"));
}

TEST_F(LabelDesignerTest, UpdateFollowsTheSelectionAndRemoveClearsIt) {
    auto c = withOne(LabelComponentType::text, 10, 10, Json::object());
    // The selection holds its own copy with data "A", so updateComponent has to refresh it for "B"
    // to show.
    p.selectComponent(c);
    c.data = QStringLiteral("B");
    p.updateComponent(c);
    EXPECT_EQ(p.selectedComponent()->data, QStringLiteral("B"));
    // Removing the selected component clears the selection as well as the list.
    p.removeComponent(QStringLiteral("c1"));
    EXPECT_TRUE(p.selectedTemplate()->components.isEmpty());
    EXPECT_FALSE(p.selectedComponent());
}

TEST_F(LabelDesignerTest, ADuplicateKeepsItsCorner) {
    const auto c = withOne(LabelComponentType::rectangle, 20, 20, Json{{"xEnd", 100}, {"yEnd", 100}});
    // The copy gets a new id and is offset by 20 on both axes, yet its stored corner stays at 100,
    // and it becomes the selection.
    p.duplicateComponent(c);
    const auto& copy = p.selectedTemplate()->components.last();
    EXPECT_NE(copy.id, c.id);
    EXPECT_EQ(copy.x, 40);
    EXPECT_EQ(copy.y, 40);
    EXPECT_EQ(copy.properties["xEnd"], 100);
    EXPECT_EQ(p.selectedComponent()->id, copy.id);
}

TEST_F(LabelDesignerTest, RotatingTurnsTheDesignAQuarterAtEightDotsPerMm) {
    LabelTemplate t;
    t.widthMm = 60;
    t.heightMm = 40;
    LabelComponent a{QStringLiteral("a"), LabelComponentType::text, 20, 50, QStringLiteral("x"), Json{{"rotation", 0}}};
    LabelComponent b{QStringLiteral("b"), LabelComponentType::line, 7, 9, QStringLiteral("x"), Json{{"rotation", 270}}};
    LabelComponent c{QStringLiteral("c"), LabelComponentType::qrCode, 0, 0, QStringLiteral("x"), Json::object()};
    t.components = {a, b, c};
    p.selectTemplate(t);
    const LabelTemplate start = *p.selectedTemplate();
    p.rotateAllComponents();
    const auto& r = *p.selectedTemplate();
    // At 8 dots per mm the old 40 mm height is 320 dots, so component a at (20, 50) moves to (320
    // - 50, 20) = (270, 20) while the sizes swap.
    EXPECT_EQ(r.widthMm, 40);
    EXPECT_EQ(r.heightMm, 60);
    EXPECT_EQ(r.components[0].x, 270);
    EXPECT_EQ(r.components[0].y, 20);
    EXPECT_EQ(r.components[0].properties["rotation"], 90);
    // Rotation adds 90 modulo 360, so 270 wraps to 0, and a component without a rotation key is
    // treated as 0 and becomes 90.
    EXPECT_EQ(r.components[1].properties["rotation"], 0);
    EXPECT_EQ(r.components[2].properties["rotation"], 90);
    // Three more quarter turns, four in total, must bring back the original size and every
    // position.
    for (int i = 0; i < 3; ++i) p.rotateAllComponents();
    EXPECT_EQ(p.selectedTemplate()->widthMm, start.widthMm);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.selectedTemplate()->components[i].x, start.components[i].x);
        EXPECT_EQ(p.selectedTemplate()->components[i].y, start.components[i].y);
    }
}

TEST_F(LabelDesignerTest, SaveInsertsThenUpdatesTheSameRow) {
    p.createNewTemplate();
    // The first save inserts a row and gives the template its id; the second save with that id
    // updates the same row.
    p.saveTemplate();
    ASSERT_TRUE(p.selectedTemplate()->id);
    const QString id = *p.selectedTemplate()->id;
    EXPECT_EQ(rowCount(), 1);
    // Only the name is given here; the three remaining settings are passed as nullopt.
    p.updateTemplateSettings({QStringLiteral("Deli"), std::nullopt, std::nullopt, std::nullopt});
    p.saveTemplate();
    EXPECT_EQ(rowCount(), 1);
    ASSERT_EQ(p.templates().size(), 1);
    EXPECT_EQ(*p.templates()[0].id, id);
    EXPECT_EQ(p.templates()[0].name, QStringLiteral("Deli"));
    EXPECT_EQ(p.templates()[0].components.size(), 17);
    EXPECT_FALSE(p.isLoading());
}

TEST_F(LabelDesignerTest, ASaveWhileOneRunsIsIgnored) {
    p.createNewTemplate();
    int nested = 0;
    // On the first change seen while loading, the handler presses save again; that nested call
    // must be dropped, leaving one row.
    QObject::connect(&p, &LabelDesignerProvider::changed, &p, [&] {
        if (p.isLoading() && nested++ == 0) p.saveTemplate();  // a second press while storing
    });
    p.saveTemplate();
    EXPECT_EQ(rowCount(), 1);
    EXPECT_GT(nested, 0);
    // Once done, saving works again.
    p.saveTemplate();
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(LabelDesignerTest, DeleteClearsOnlyTheSelectedTemplate) {
    p.createNewTemplate();
    p.saveTemplate();
    const qint64 first = p.selectedTemplate()->id->toLongLong();
    p.createNewTemplate();
    p.saveTemplate();
    const qint64 second = p.selectedTemplate()->id->toLongLong();
    ASSERT_EQ(p.templates().size(), 2);
    EXPECT_EQ(p.templates()[0].id->toLongLong(), second);  // newest first
    // Deleting a template other than the selected one keeps the selection.
    p.deleteTemplate(first);
    ASSERT_TRUE(p.selectedTemplate());
    EXPECT_EQ(p.templates().size(), 1);
    p.deleteTemplate(second);
    EXPECT_FALSE(p.selectedTemplate());
    EXPECT_TRUE(p.templates().isEmpty());
}

TEST_F(LabelDesignerTest, ExportWritesThePickedFileOrSharesASinglePathComponent) {
    p.createNewTemplate();
    p.updateTemplateSettings({QStringLiteral("Meat Label"), std::nullopt, std::nullopt, std::nullopt});
    // With an answer set, the picker returns this path; the suggested file name replaces the space
    // with an underscore.
    picker->saveAnswer = env.path(QStringLiteral("out.klb"));
    runTask(p.exportTemplate());
    ASSERT_EQ(picker->saveCalls.size(), 1);
    EXPECT_EQ(picker->saveCalls[0], (QStringList{"Export Label Template", "Meat_Label.klb", "klb"}));
    QFile f(env.path(QStringLiteral("out.klb")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(LabelTemplate::fromJsonString(QString::fromUtf8(f.readAll())).name, QStringLiteral("Meat Label"));
    EXPECT_TRUE(share->calls.empty());

    // Cancelled: the file goes to the temporary folder and the share sheet, and a name
    // cannot leave that folder.
    picker->saveAnswer.reset();
    // The file still lands in the temporary folder under the name checked below, while the share
    // subject keeps the raw name.
    p.updateTemplateSettings({QStringLiteral("../..\\etc/x"), std::nullopt, std::nullopt, std::nullopt});
    runTask(p.exportTemplate());
    ASSERT_EQ(share->calls.size(), 1u);
    const QString shared = share->calls[0].paths.value(0);
    EXPECT_EQ(QFileInfo(shared).dir().absolutePath(), QDir(env.path(QStringLiteral("tmp"))).absolutePath());
    EXPECT_EQ(QFileInfo(shared).fileName(), QStringLiteral("_.._etc_x.klb"));
    EXPECT_TRUE(QFile::exists(shared));
    EXPECT_EQ(share->calls[0].subject, QStringLiteral("Kalvoro Label Design: ../..\\etc/x"));
}

TEST_F(LabelDesignerTest, ImportDropsTheIdSoSavingInsertsANewRow) {
    p.createNewTemplate();
    p.saveTemplate();
    picker->saveAnswer = env.path(QStringLiteral("a.klb"));
    // The file is first exported from a saved template, so it carries that template's id.
    runTask(p.exportTemplate());
    picker->openAnswer = env.path(QStringLiteral("a.klb"));
    // Import drops that id and clears the component selection, so the next save inserts a second
    // row.
    runTask(p.importTemplate());
    ASSERT_TRUE(p.selectedTemplate());
    EXPECT_FALSE(p.selectedTemplate()->id);
    EXPECT_FALSE(p.selectedComponent());
    p.saveTemplate();
    EXPECT_EQ(rowCount(), 2);
}

TEST_F(LabelDesignerTest, ImportFailuresKeepTheSelection) {
    p.createNewTemplate();
    const auto before = *p.selectedTemplate();
    struct Case {
        const char* content;  // none: the file is missing
    } cases[] = {{nullptr}, {"not json"}, {"[1,2]"}, {"{\"components\": 5}"}};
    for (const auto& c : cases) {
        const QString path = env.path(QStringLiteral("bad.klb"));
        QFile::remove(path);
        if (c.content) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        picker->openAnswer = path;
        EXPECT_ANY_THROW(runTask(p.importTemplate())) << (c.content ? c.content : "missing");
        EXPECT_EQ(*p.selectedTemplate(), before);
    }
    picker->openAnswer.reset();  // cancelled
    // A cancelled pick is not an error.
    EXPECT_NO_THROW(runTask(p.importTemplate()));
    EXPECT_EQ(*p.selectedTemplate(), before);
}

TEST_F(LabelDesignerTest, RuleSegmentsAndTheirStore) {
    Changes spy(p);
    BarcodeSegment s;
    s.type = BarcodeSegmentType::constant;
    s.value = QStringLiteral("27");
    s.length = 2;
    p.updateWeightedRuleSegment(8, s);  // past the eighth segment
    // Indexes 8 and -1 both lie outside the eight segments, so neither changes anything or
    // signals.
    p.updatePcsRuleSegment(-1, s);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(p.weightedBarcodeRule(), BarcodeRule::defaultWeighted());
    p.updatePcsRuleSegment(7, s);
    EXPECT_EQ(p.pcsRule().segments[7], s);

    p.saveBarcodeRules();
    // The reopened provider, built with true, reads the stored pcs segment back, while the
    // weighted rule stays at its default.
    LabelDesignerProvider reopened{true, nullptr};
    EXPECT_EQ(reopened.pcsBarcodeRule().segments[7], s);
    EXPECT_EQ(reopened.weightedBarcodeRule(), BarcodeRule::defaultWeighted());
}

TEST_F(LabelDesignerTest, StoredRulesThatDoNotReadAreIgnored) {
    auto& db = DatabaseService::instance();
    struct Case {
        const char* stored;
        int pcsSegments;
    } cases[] = {{"not json", 8}, {"[1]", 8}, {"{\"segments\": [{\"type\": \"bogus\"}]}", 8}, {"{}", 0}};
    for (const auto& c : cases) {
        db.saveSystemConfig(QStringLiteral("pcs_barcode_rule"), QString::fromLatin1(c.stored));
        LabelDesignerProvider fresh{true, nullptr};
        EXPECT_EQ(fresh.pcsBarcodeRule().segments.size(), c.pcsSegments) << c.stored;
    }
}

// With no template selected, every edit, save and export is ignored: no signal is sent and no row
// is stored.
TEST_F(LabelDesignerTest, EditsWithoutATemplateDoNothing) {
    Changes spy(p);
    p.updateTemplateSettings({QStringLiteral("x"), 1.0, 2.0, 0});
    p.addComponent(LabelComponentType::text);
    p.rotateAllComponents();
    p.saveTemplate();
    runTask(p.exportTemplate());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(rowCount(), 0);
}

}  // namespace

// Imported files edited by hand or made to hurt: label sizes outside 5 to 1000 mm and parts that
// do not fit the label in printer dots are refused with the reason, and the selection stays.
// Whatever a random file brings, what is taken fits.
TEST_F(LabelDesignerTest, ImportRefusesSizesAndPlacesThatDoNotFitTheLabel) {
    p.createNewTemplate();
    const LabelTemplate before = *p.selectedTemplate();
    // Writes the JSON over one file and imports it at the given dots per inch, 203 by default.
    const auto importOf = [&](const Json& file, int dpi = 203) {
        const QString path = env.path(QStringLiteral("edited.klb"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(file.dump()));
        f.close();
        picker->openAnswer = path;
        runTask(p.importTemplate(dpi));
    };
    const Json text = {{"id", "t"}, {"type", 0}, {"x", 20.0}, {"y", 20.0}, {"data", "{{productName}}"},
                       {"properties", {{"font", "2"}, {"xMulti", 1}, {"yMulti", 1}}}};
    const Json base = {{"name", "Edited"}, {"widthMm", 60.0}, {"heightMm", 40.0}, {"direction", 1},
                       {"components", Json::array({text})}};
    const auto with = [&](const char* key, Json value) {
        Json f = base;
        f[key] = std::move(value);
        return f;
    };
    const auto withPart = [&](Json part) {
        Json f = base;
        f["components"] = Json::array({std::move(part)});
        return f;
    };
    const auto part = [&](int type, Json props, double x = 20, double y = 20) {
        Json c = text;
        c["type"] = type;
        c["x"] = x;
        c["y"] = y;
        c["properties"] = std::move(props);
        return c;
    };
    // At 203 dpi, 60 mm is 60 / 25.4 * 203 ≈ 479.5 dots and 40 mm ≈ 319.7, which gives the 479 and
    // 319 bounds in these messages.
    struct Case {
        Json file;
        const char* reason;
    } const refused[] = {
        {with("widthMm", 1e9), "Label width must be between 5 and 1000 mm"},
        {with("widthMm", 100000.0), "Label width must be between 5 and 1000 mm"},
        {with("widthMm", 1.7e308), "Label width must be between 5 and 1000 mm"},
        {with("widthMm", -60.0), "Label width must be between 5 and 1000 mm"},
        {with("widthMm", 0), "Label width must be between 5 and 1000 mm"},
        {with("widthMm", 4.9), "Label width must be between 5 and 1000 mm"},
        {with("heightMm", 1000.5), "Label height must be between 5 and 1000 mm"},
        {with("heightMm", -1e-9), "Label height must be between 5 and 1000 mm"},
        {withPart(part(0, text["properties"], 1e300, 20)), "Component \"t\": X must be between 0 and 479 dots"},
        {withPart(part(0, text["properties"], 20, 3e9)), "Component \"t\": Y must be between 0 and 319 dots"},
        {withPart(part(0, text["properties"], -1, 20)), "Component \"t\": X must be between 0 and 479 dots"},
        {withPart(part(0, {{"yMulti", 1000}})), "Component \"t\": \"yMulti\" must be between 1 and 10"},
        {withPart(part(0, {{"xMulti", 0}})), "Component \"t\": \"xMulti\" must be between 1 and 10"},
        {withPart(part(0, {{"height", 100000}})), "Component \"t\": \"height\" must be between 1 and 319 dots"},
        {withPart(part(1, {{"height", 1e6}})), "Component \"t\": \"height\" must be between 1 and 479 dots"},
        {withPart(part(2, {{"width", 3e9}, {"height", 2}})), "Component \"t\": \"width\" must be between 0 and 479 dots"},
        {withPart(part(3, {{"xEnd", 3e9}})), "Component \"t\": \"xEnd\" must be between 0 and 479 dots"},
        {withPart(part(3, {{"yEnd", -5}})), "Component \"t\": \"yEnd\" must be between 0 and 319 dots"},
        {withPart(part(4, {{"width", 100}})), "Component \"t\": \"width\" must be between 1 and 10"},
    };
    // Each refused file must throw a LabelTemplateError whose message starts with the reason, and
    // the selection must stay unchanged.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.file.dump());
        try {
            importOf(c.file);
            ADD_FAILURE() << "taken";
        } catch (const LabelTemplateError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.reason))) << e.message().toStdString();
        }
        EXPECT_EQ(*p.selectedTemplate(), before);
    }

    // The edges are inside; the same place fits a denser printer's label.
    const Json taken[] = {with("widthMm", 5.0), with("widthMm", 1000.0), withPart(part(0, text["properties"], 479, 319)),
                          withPart(part(3, {{"xEnd", 479}, {"yEnd", 319}, {"thickness", 2}}))};
    for (const Json& file : taken) {
        EXPECT_NO_THROW(importOf(file)) << file.dump();
        EXPECT_EQ(p.selectedTemplate()->name, QStringLiteral("Edited"));
        p.selectTemplate(before);
    }
    // An x of 700 exceeds 479 at 203 dpi, but at 300 dpi the 60 mm width is about 708 dots, so the
    // same file is taken.
    EXPECT_ANY_THROW(importOf(withPart(part(0, text["properties"], 700, 20))));
    EXPECT_NO_THROW(importOf(withPart(part(0, text["properties"], 700, 20)), 300));

    // Each round randomizes one size, one position and one property; whatever import accepts must
    // also pass templateError at 203 dpi, so the import check and the rule agree.
    Fuzz fuzz(32);
    const char* const numbers[] = {"widthMm", "heightMm"};
    const char* const places[] = {"x", "y"};
    const char* const props[] = {"xMulti", "yMulti", "height", "width", "xEnd", "yEnd", "thickness", "narrow"};
    for (int i = 0; i < 600; ++i) {
        Json file = base;
        file[numbers[fuzz.below(2)]] = fuzz.value();
        Json c = part(fuzz.below(5), Json::object());
        c[places[fuzz.below(2)]] = fuzz.value();
        c["properties"][props[fuzz.below(8)]] = fuzz.value();
        file["components"] = Json::array({c});
        try {
            importOf(file);
        } catch (const AppError&) {
            continue;
        }
        EXPECT_FALSE(LabelDesignerRules::templateError(*p.selectedTemplate(), 203)) << file.dump();
    }
}
