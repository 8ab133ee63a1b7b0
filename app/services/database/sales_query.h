#pragma once
#include <QString>
#include <optional>

#include "support/date_time.h"

// Filters of DatabaseService::getSales.
struct SalesQuery {
    std::optional<DateTime> start = std::nullopt;  // the range applies only when both bounds are given
    std::optional<DateTime> end = std::nullopt;
    std::optional<QString> memberPhone = std::nullopt;
    std::optional<QString> paymentMode = std::nullopt;
    std::optional<int> offset = std::nullopt;  // only together with a limit
    bool loadDetails = false;
};
