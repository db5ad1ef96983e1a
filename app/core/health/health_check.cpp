#include "core/health/health_check.h"

#include "base/clock.h"
#include "core/health/password_strength.h"
#include "utils/bulk_key.h"
#include "utils/crypto_util.h"
#include "utils/off_thread.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace {
enum class Opened { Plain, Empty, Unreadable };

struct Entry {
    Opened state = Opened::Empty;
    QByteArray plain; // wiped before analyze returns
    PasswordStrength::Estimate strength;
};

bool isSealed(const QByteArray& stored) {
    return stored.startsWith("v1:");
}

// Wipes every plain text on every path out of analyze.
struct WipeOnExit {
    std::vector<Entry>& entries;
    ~WipeOnExit() {
        for (Entry& entry : entries)
            entry.plain.fill('\0');
    }
};

HealthItem itemOf(const HealthRecord& record, const QString& detail, int score = -1) {
    return {record.id, record.name, record.account, detail, score};
}

// Estimates the passwords at the given entry indices, spread over the available cores.
void estimateAll(std::vector<Entry>& entries, const std::vector<int>& unique,
                 const HealthCheck::Progress& progress) {
    const int total = int(unique.size());
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    auto work = [&] {
        for (int at = next++; at < total; at = next++) {
            Entry& entry = entries[size_t(unique[size_t(at)])];
            entry.strength = PasswordStrength::estimateUtf8(entry.plain);
            const int finished = ++done;
            if (progress && (finished % 256 == 0 || finished == total))
                progress(finished, total);
        }
    };
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads && i < total; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

// Record health from 0 to 1: a weak password counts most, reuse next.
double recordHealth(bool weak, bool reused, bool old, bool insecure) {
    double health = 1.0;
    if (weak)
        health -= 0.6;
    if (reused)
        health -= 0.3;
    if (old)
        health -= 0.1;
    if (insecure)
        health -= 0.1;
    return std::max(0.0, health);
}
} // namespace

int HealthReport::reusedRecordCount() const {
    int count = 0;
    for (const ReusedGroup& group : reused)
        count += int(group.records.size());
    return count;
}

QDateTime HealthCheck::parseTimestamp(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (t.size() > 10 && t.at(10) == QLatin1Char(' '))
        t[10] = QLatin1Char('T');
    // Microseconds after the milliseconds are more than Qt reads.
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    if (dot > 0 && t.size() > dot + 4)
        t.truncate(dot + 4);
    QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (at.isValid())
        return at;
    const QDate day = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (day.isValid())
        return day.startOfDay();
    // Dates written without leading zeros ("2024-3-5").
    const QDate loose = QDate::fromString(t.section(QLatin1Char('T'), 0, 0), QStringLiteral("yyyy-M-d"));
    return loose.isValid() ? loose.startOfDay() : QDateTime();
}

HealthReport HealthCheck::analyze(const QList<HealthRecord>& records, const QByteArray* key,
                                  const QDateTime& now, const Progress& progress) {
    HealthReport report;
    report.recordCount = int(records.size());
    std::vector<Entry> entries(size_t(records.size()));
    const WipeOnExit wipe{entries};

    // Open every password with the one key.
    std::unique_ptr<FieldOpener> opener;
    if (key)
        opener = std::make_unique<FieldOpener>(*key);
    int sealedCount = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QByteArray& stored = records[i].storedPassword;
        Entry& entry = entries[size_t(i)];
        if (stored.isEmpty()) {
            entry.state = Opened::Empty;
            ++report.emptyCount;
            continue;
        }
        if (!isSealed(stored)) {
            // Written before encryption existed: the stored text is the password.
            entry.state = Opened::Plain;
            entry.plain = stored;
            entry.plain.detach();
            continue;
        }
        ++sealedCount;
        if (!opener) {
            entry.state = Opened::Unreadable;
            continue;
        }
        try {
            entry.plain = opener->decryptUtf8(stored);
            entry.state = entry.plain.isEmpty() ? Opened::Empty : Opened::Plain;
            if (entry.state == Opened::Empty)
                ++report.emptyCount;
        } catch (const std::exception&) {
            entry.state = Opened::Unreadable;
        }
    }
    for (const Entry& entry : entries)
        report.unreadableCount += entry.state == Opened::Unreadable ? 1 : 0;
    if (!key && sealedCount > 0) {
        report.status = HealthReport::Status::KeyUnreadable;
        report.statusMessage = QStringLiteral("无法读取本机的设备密钥，密码未能检查");
    } else if (sealedCount > 0 && report.unreadableCount == sealedCount) {
        report.status = HealthReport::Status::KeyDoesNotOpen;
        report.statusMessage = QStringLiteral("本机的设备密钥无法解开这些密码，密码未能检查");
    }

    // Equal passwords side by side: each distinct one is judged once, and runs of equals are reuse.
    std::vector<int> order;
    for (int i = 0; i < int(entries.size()); ++i) {
        if (entries[size_t(i)].state == Opened::Plain)
            order.push_back(i);
    }
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return entries[size_t(a)].plain < entries[size_t(b)].plain; });
    std::vector<int> unique;
    std::vector<bool> reused(entries.size(), false);
    for (size_t start = 0; start < order.size();) {
        size_t end = start + 1;
        while (end < order.size() && entries[size_t(order[end])].plain == entries[size_t(order[start])].plain)
            ++end;
        unique.push_back(order[start]);
        if (end - start > 1) {
            ReusedGroup group;
            for (size_t k = start; k < end; ++k) {
                reused[size_t(order[k])] = true;
                group.records.append(itemOf(records[order[k]], QString()));
            }
            report.reused.append(group);
        }
        start = end;
    }
    estimateAll(entries, unique, progress);
    for (size_t start = 0, u = 0; start < order.size(); ++u) {
        size_t end = start + 1;
        while (end < order.size() && entries[size_t(order[end])].plain == entries[size_t(order[start])].plain)
            ++end;
        for (size_t k = start + 1; k < end; ++k)
            entries[size_t(order[k])].strength = entries[size_t(unique[u])].strength;
        start = end;
    }
    report.checkedCount = int(order.size());

    const QDateTime yearAgo = now.addYears(-1);
    std::vector<std::pair<QDateTime, int>> oldOnes;
    double healthSum = 0;
    int judged = 0;
    for (int i = 0; i < int(entries.size()); ++i) {
        const HealthRecord& record = records[i];
        const Entry& entry = entries[size_t(i)];
        const bool weak = entry.state == Opened::Plain && entry.strength.isWeak();
        if (weak)
            report.weak.append(itemOf(record, entry.strength.reason, entry.strength.score));
        const QDateTime changed = parseTimestamp(record.updateTime);
        const bool old = changed.isValid() && changed < yearAgo;
        if (old)
            oldOnes.emplace_back(changed, i);
        const bool insecure = record.url.trimmed().startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
        if (insecure)
            report.insecureUrl.append(itemOf(record, record.url.trimmed()));
        if (entry.state == Opened::Plain) {
            healthSum += recordHealth(weak, reused[size_t(i)], old, insecure);
            ++judged;
        }
    }
    std::stable_sort(report.weak.begin(), report.weak.end(),
                     [](const HealthItem& a, const HealthItem& b) { return a.score < b.score; });
    std::stable_sort(
        report.reused.begin(), report.reused.end(),
        [](const ReusedGroup& a, const ReusedGroup& b) { return a.records.size() > b.records.size(); });
    std::stable_sort(oldOnes.begin(), oldOnes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [changed, index] : oldOnes)
        report.old.append(itemOf(records[index], records[index].updateTime));
    if (judged > 0 && report.status == HealthReport::Status::Ok)
        report.score = int(std::lround(100.0 * healthSum / judged));
    return report;
}

QCoro::Task<HealthReport> HealthCheck::run(QList<HealthRecord> records, Progress progress) {
    std::shared_ptr<const BulkKey> key;
    try {
        key = co_await BulkKey::read();
    } catch (const std::exception&) {
        key.reset(); // reported by analyze as an unreadable key, never as weak passwords
    }
    const QDateTime now = Clock::currentDateTime();
    Progress onUi;
    if (progress) {
        onUi = [progress](int done, int total) {
            OffThread::toUiThread([progress, done, total] { progress(done, total); });
        };
    }
    auto job = [records = std::move(records), key, now, onUi]() {
        return analyze(records, key ? &key->bytes() : nullptr, now, onUi);
    };
    co_return co_await OffThread::run(job);
}
