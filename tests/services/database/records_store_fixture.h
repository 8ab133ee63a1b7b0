#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/database/database_service.h"
#include "services/logger_service.h"
#include "testlib/test_env.h"

// Compact JSON text, for comparing whole rows.
inline std::string dump(const Json& value) { return str(dumpJson(value)); }

// A fresh store in its own folder with the manual clock at 2024-03-05 10:00:00.
struct RecordsStoreTest : ::testing::Test {
    TestEnv env;
    RecordsStoreTest() {
        env.clock().set(DateTime::local(2024, 3, 5, 10, 0, 0));
        LoggerService::resetForTests();
    }
    ~RecordsStoreTest() override { LoggerService::resetForTests(); }

    DatabaseService& store() { return DatabaseService::instance(); }
    SqliteDb& db() { return store().database(); }

    // The tags (messages) of the application-log entries queued for the cloud.
    std::vector<std::string> loggedTags() const {
        std::vector<std::string> out;
        for (const auto& e : LoggerService::instance().queue()) out.push_back(e["message"].get<std::string>());
        return out;
    }
    qint64 count(const std::string& table, const std::string& where = "1") {
        return db().queryValue("SELECT COUNT(*) FROM " + table + " WHERE " + where).get<qint64>();
    }
};
