#pragma once

#include "core/health/health_check.h"

// What a page keeps of a health report: every count, and the first findings of each section.
// A large vault's report names most of its records; keeping only what is listed lets the rest go.
struct HealthDigest {
    struct ReusedLine {
        HealthItem item;
        qsizetype groupSize = 0; // how many records share this one's password
    };

    HealthReport::Status status = HealthReport::Status::Ok;
    QString statusMessage;
    int recordCount = 0;
    int checkedCount = 0;
    int emptyCount = 0;
    int unreadableCount = 0;
    std::optional<int> score;

    qsizetype weakCount = 0;
    qsizetype reusedGroupCount = 0;
    qsizetype reusedRecordCount = 0;
    qsizetype oldCount = 0;
    qsizetype insecureUrlCount = 0;

    // At most the given number of findings each, in the report's order.
    QList<HealthItem> weak;
    QList<ReusedLine> reused;
    QList<HealthItem> old;
    QList<HealthItem> insecureUrl;

    static HealthDigest of(const HealthReport& report, qsizetype linesPerSection);
};
