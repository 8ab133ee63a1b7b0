/*
 * Checks the records store's hardware configuration table and its label templates through the
 * shared fixture. Configs are saved by key, replaced, read one at a time or all at once as an
 * object of stored text, and imported in bulk as one all-or-nothing write. Templates are inserted,
 * listed newest first, edited and deleted by id, and an edit clears the synced flag.
 */
#include "services/database/records_store_fixture.h"

namespace {

using ConfigTest = RecordsStoreTest;

TEST_F(ConfigTest, HardwareConfigsAreSavedReplacedAndRead) {
    store().saveHardwareConfig("printer_config_v6", R"({"name":"A"})");
    // Saving the same key twice leaves one row holding the later value, so the count below is 2,
    // not 3.
    store().saveHardwareConfig("printer_config_v6", R"({"name":"B"})");
    store().saveHardwareConfig("scale_configs_v4", "[]");
    EXPECT_EQ(store().getHardwareConfig("printer_config_v6"), R"({"name":"B"})");
    EXPECT_FALSE(store().getHardwareConfig("label_printer_config_v1").has_value());
    EXPECT_EQ(count("hardware_configs"), 2);
    EXPECT_EQ(dump(store().getAllHardwareConfigs()),
              R"({"printer_config_v6":"{\"name\":\"B\"}","scale_configs_v4":"[]"})");
}

TEST_F(ConfigTest, ImportMergesAndStoresEveryValueAsText) {
    store().saveHardwareConfig("scale_configs_v4", R"([{"is_enabled":true}])");
    store().saveHardwareConfig("printer_config_v6", "old");
    const Json file = parseJson(QStringLiteral(
        R"({"label_printer_config_v1":"{\"w\":58}","printer_config_v6":"new","count":5,"ratio":2.5,"flag":true,"nested":{"a":1}})"));
    // Keys missing from the file stay and keys in it overwrite. Non-string values are stored as
    // their JSON text, so 5 becomes "5", true becomes "true" and the object becomes {"a":1}.
    store().importHardwareConfigs(file);
    // printer_config_v6 is expected after label_printer_config_v1, so a replaced key lands where a
    // fresh write would instead of keeping its old place.
    EXPECT_EQ(dump(store().getAllHardwareConfigs()),
              R"({"scale_configs_v4":"[{\"is_enabled\":true}]","label_printer_config_v1":"{\"w\":58}",)"
              R"("printer_config_v6":"new","count":"5","ratio":"2.5","flag":"true","nested":"{\"a\":1}"})");

    // A file that is not an object is refused with AppError. The count stays at the seven keys
    // left by the import above.
    EXPECT_THROW(store().importHardwareConfigs(Json::array({"x"})), AppError);
    EXPECT_EQ(count("hardware_configs"), 7);
}

TEST_F(ConfigTest, FailedImportStoresNothing) {
    db().exec("CREATE TRIGGER refuse_bad BEFORE INSERT ON hardware_configs WHEN new.key = 'bad' "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The trigger refuses only the second key. A count of zero shows that the first write,
    // printer_config_v6, was undone along with it.
    EXPECT_THROW(store().importHardwareConfigs(Json{{"printer_config_v6", "x"}, {"bad", "y"}}), SqliteError);
    EXPECT_EQ(count("hardware_configs"), 0);
}

TEST_F(ConfigTest, LabelTemplatesAreListedNewestFirstAndEditedById) {
    const qint64 a = store().insertLabelTemplate("Small", R"({"w":40})");
    const qint64 b = store().insertLabelTemplate("Medium", R"({"w":58})");
    const qint64 c = store().insertLabelTemplate("Large", R"({"w":80})");
    std::vector<qint64> ids;
    for (const auto& t : store().getLabelTemplates()) ids.push_back(t["id"].get<qint64>());
    EXPECT_EQ(ids, (std::vector<qint64>{c, b, a}));
    EXPECT_EQ(dump(*store().getLabelTemplate(b)), R"({"id":2,"name":"Medium","design":"{\"w\":58}","isSynced":0})");

    db().execute("UPDATE label_templates SET isSynced = 1");
    // Every template is marked synced first, so the expected isSynced of 0 shows that an edit
    // clears the flag. The returned 1 is the number of rows changed.
    EXPECT_EQ(store().updateLabelTemplate(b, "Medium 2", R"({"w":60})"), 1);
    EXPECT_EQ(dump(*store().getLabelTemplate(b)), R"({"id":2,"name":"Medium 2","design":"{\"w\":60}","isSynced":0})");

    store().deleteLabelTemplate(a);
    // Deleting an id that is already gone does not throw, and updating it reports 0 rows.
    store().deleteLabelTemplate(a);
    EXPECT_FALSE(store().getLabelTemplate(a).has_value());
    EXPECT_EQ(store().updateLabelTemplate(a, "Back", "{}"), 0);
    EXPECT_EQ(count("label_templates"), 2);
}

}  // namespace
