/*
 * Condenses a full health report into a digest: counts are taken from the whole lists, then each
 * list is cut to its first entries, so a count can exceed what is listed.
 */
#include "core/health/health_digest.h"

#include <algorithm>

namespace {
QList<HealthItem> firstOf(const QList<HealthItem>& items, qsizetype count) {
    return items.mid(0, std::min(count, items.size()));
}
} // namespace

HealthDigest HealthDigest::of(const HealthReport& report, qsizetype linesPerSection) {
    HealthDigest digest;
    digest.status = report.status;
    digest.statusMessage = report.statusMessage;
    digest.recordCount = report.recordCount;
    digest.checkedCount = report.checkedCount;
    digest.emptyCount = report.emptyCount;
    digest.unreadableCount = report.unreadableCount;
    digest.score = report.score;

    digest.weakCount = report.weak.size();
    digest.reusedGroupCount = report.reused.size();
    digest.reusedRecordCount = report.reusedRecordCount();
    digest.oldCount = report.old.size();
    digest.insecureUrlCount = report.insecureUrl.size();

    digest.weak = firstOf(report.weak, linesPerSection);
    digest.old = firstOf(report.old, linesPerSection);
    digest.insecureUrl = firstOf(report.insecureUrl, linesPerSection);
    // Groups are flattened into single lines, so the limit counts records and can cut a group
    // short: with groups of 3 and 2 and a limit of 4, the second shows one line, still with
    // groupSize 2.
    for (const ReusedGroup& group : report.reused) {
        for (const HealthItem& item : group.records) {
            if (digest.reused.size() == linesPerSection)
                return digest;
            digest.reused.append({item, group.records.size()});
        }
    }
    return digest;
}
