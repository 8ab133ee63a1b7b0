#pragma once
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"
#include "support/app_error.h"
#include "testlib/console_capture.h"
#include "testlib/fake_cloud.h"
#include "testlib/test_env.h"

using namespace std::chrono_literals;

// A fresh store, the fake cloud on loopback and a client whose timers and limits are short.
struct CloudFixture : ::testing::Test {
    TestEnv env;
    FakeCloud cloud;
    CloudService service;
    // Every status text shown, in order (repeats of the same text once).
    QStringList statuses;
    QString lastStatus;

    static CloudService::Timing fastTiming() {
        CloudService::Timing t;
        t.minute = 400ms;
        t.hourly = 3600s;
        t.unifiedPoll = 60s;
        t.followUp = 120s;
        t.debounce = 150ms;
        t.sequenceHold = 100ms;
        // Limits far above a loaded machine's loopback reply time; tests of a limit shorten them.
#if defined(__SANITIZE_ADDRESS__)
        // Under the sanitizer, five forty-megabyte adverts at once, or merging the largest reply
        // the cap admits, take far longer than 5 s (up to 50 s on a loaded machine).
        constexpr auto limit = 90s;
        t.advertLimit = 60s;
#else
        constexpr auto limit = 5s;
        t.advertLimit = limit;
#endif
        t.authLimit = limit;
        t.heartbeatLimit = limit;
        t.errorLogLimit = limit;
        t.uploadLimit = limit;
        t.downloadLimit = 2 * limit;
        t.pictureLimit = limit;
        t.pollLimit = limit;
        return t;
    }

    CloudFixture() {
        env.prefs().setString("cloud_base_url", cloud.baseUrl());
        env.prefs().setString("app_instance_id", "term-1");
        service.setTiming(fastTiming());
        QObject::connect(&service, &CloudService::syncStateChanged, &service, [this] {
            if (service.syncStatus() == lastStatus) return;
            lastStatus = service.syncStatus();
            statuses << lastStatus;
        });
    }

    // Work started in the background ends before the client goes.
    ~CloudFixture() override {
        QElapsedTimer t;
        t.start();
        while ((service.isSyncing() || !service.modulesInFlight().isEmpty()) && t.elapsed() < 10000) processEvents(10);
    }

    void link() {
        env.prefs().setBool("is_cloud_linked", true);
        env.prefs().setString("cloud_branch_id", "7");
    }

    SqliteDb& sql() { return DatabaseService::instance().database(); }

    Json row(const char* sql, const SqlParams& params = {}) {
        const auto r = DatabaseService::instance().database().queryOne(sql, params);
        return r ? *r : Json(nullptr);
    }

    // Item rows with only what the merge and the stock guard look at.
    qint64 addItem(qint64 id, const char* code, double price, double stock, int synced) {
        return sql().insert("items", Json{{"id", id}, {"code", code}, {"name", code}, {"price", price}, {"categoryId", 1},
                                          {"stockQuantity", stock}, {"isSynced", synced}});
    }

    void addExpenses(int count, std::optional<QString> deviceId = std::nullopt) {
        DatabaseService::instance().transaction([&](SqliteDb& db) {
            for (int i = 1; i <= count; ++i)
                db.insert("expenses", Json{{"description", "Fuel " + std::to_string(i)}, {"amount", 100.0 + i},
                                           {"paymentMode", "Cash"}, {"dateTime", "2024-03-05T09:00:00.000"},
                                           {"deviceId", deviceId ? Json(str(*deviceId)) : Json(nullptr)}});
        });
    }

    // The requests' bodies of one action, parsed.
    std::vector<Json> bodiesOf(const QString& action) {
        std::vector<Json> out;
        for (const auto& r : cloud.http().requests())
            if (actionOf(r.target) == action) out.push_back(parseJson(r.body));
        return out;
    }
};
