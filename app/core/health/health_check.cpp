#include "core/health/health_check.h"

#include "base/clock.h"
#include "core/health/common_passwords.h"
#include "core/health/password_strength.h"
#include "core/health/update_times.h"
#include "desktop/memory_trim.h"
#include "utils/bulk_key.h"
#include "utils/crypto_util.h"
#include "utils/off_thread.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {
enum class Opened { Plain, Empty, Unreadable };

struct Entry {
    Opened state = Opened::Empty;
    bool sealed = false;
    QByteArray plain; // wiped before analyze returns
    PasswordStrength::Estimate strength;
    std::optional<UpdateTimes::Fixed> changedAt; // the update time when in a fixed form
    // The update time as an instant, read once: comparing and sorting local times would work out
    // the zone's offset again each time.
    std::optional<qint64> changedMs;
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

// Runs work(begin, end) over [0, count) in blocks of `block`, on the calling thread and one helper
// for each further core. work must not throw.
template <typename Work> void inBlocks(int count, int block, const Work& work) {
    std::atomic<int> next{0};
    auto run = [&] {
        for (int begin = next.fetch_add(block); begin < count; begin = next.fetch_add(block))
            work(begin, std::min(count, begin + block));
    };
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads && i * block < count; ++i)
        helpers.emplace_back(run);
    run();
    for (std::thread& helper : helpers)
        helper.join();
}

// Opens the passwords of records [begin, end) with their own opener (one cipher context a block)
// and reads the update times in the fixed forms.
void openBlock(const QList<HealthRecord>& records, const QByteArray* key, std::vector<Entry>& entries,
               int begin, int end) {
    std::unique_ptr<FieldOpener> opener;
    for (int i = begin; i < end; ++i) {
        const HealthRecord& record = records[i];
        Entry& entry = entries[size_t(i)];
        entry.changedAt = UpdateTimes::fixedForm(QStringView(record.updateTime).trimmed());
        const QByteArray& stored = record.storedPassword;
        if (stored.isEmpty())
            continue; // Empty
        if (!isSealed(stored)) {
            // Written before encryption existed: the stored text is the password.
            entry.state = Opened::Plain;
            entry.plain = stored;
            entry.plain.detach();
            continue;
        }
        entry.sealed = true;
        entry.state = Opened::Unreadable;
        if (!key)
            continue;
        if (!opener)
            opener = std::make_unique<FieldOpener>(*key);
        try {
            entry.plain = opener->decryptUtf8(stored);
            entry.state = entry.plain.isEmpty() ? Opened::Empty : Opened::Plain;
        } catch (const std::exception&) {
        }
    }
}

// Estimates the passwords at the given entry indices, spread over the available cores.
void estimateAll(std::vector<Entry>& entries, const std::vector<int>& unique,
                 const HealthCheck::Progress& progress) {
    const int total = int(unique.size());
    std::atomic<int> done{0};
    inBlocks(total, 8, [&](int begin, int end) {
        for (int at = begin; at < end; ++at) {
            Entry& entry = entries[size_t(unique[size_t(at)])];
            entry.strength = PasswordStrength::estimateUtf8(entry.plain);
            const int finished = ++done;
            if (progress && (finished % 256 == 0 || finished == total))
                progress(finished, total);
        }
    });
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
    // The forms the program writes, without building texts; a time the clock skipped (a change to
    // summer time) takes the long way below, which reads the day alone then.
    if (const auto fixed = UpdateTimes::fixedForm(QStringView(text).trimmed())) {
        const QDateTime at =
            fixed->time.isNull() ? fixed->date.startOfDay() : QDateTime(fixed->date, fixed->time);
        if (at.isValid())
            return at;
    }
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
    CommonPasswords::instance(); // read once here: the helpers below must not throw

    // Open every password with the one key, in blocks over the cores.
    inBlocks(int(records.size()), 512,
             [&](int begin, int end) { openBlock(records, key, entries, begin, end); });
    // Update times as instants, the offset of each day worked out once.
    UpdateTimes::DayOffsets offsets;
    for (qsizetype i = 0; i < records.size(); ++i) {
        Entry& entry = entries[size_t(i)];
        if (entry.changedAt)
            entry.changedMs = offsets.instantOf(*entry.changedAt);
        if (!entry.changedMs) {
            const QDateTime changed = parseTimestamp(records[i].updateTime);
            if (changed.isValid())
                entry.changedMs = changed.toMSecsSinceEpoch();
        }
    }
    int sealedCount = 0;
    for (const Entry& entry : entries) {
        sealedCount += entry.sealed ? 1 : 0;
        report.unreadableCount += entry.state == Opened::Unreadable ? 1 : 0;
        report.emptyCount += entry.state == Opened::Empty ? 1 : 0;
    }
    if (!key && sealedCount > 0) {
        report.status = HealthReport::Status::KeyUnreadable;
        report.statusMessage = QStringLiteral("无法读取本机的设备密钥，密码未能检查");
    } else if (sealedCount > 0 && report.unreadableCount == sealedCount) {
        report.status = HealthReport::Status::KeyDoesNotOpen;
        report.statusMessage = QStringLiteral("本机的设备密钥无法解开这些密码，密码未能检查");
    }

    // Equal passwords found by hashing (views into the entries, so no copy of a plain text is
    // made): each distinct one is judged once, and a password held by several records is reuse.
    std::vector<std::vector<int>> sameGroups;
    {
        std::unordered_map<std::string_view, int> groupOf;
        groupOf.reserve(entries.size());
        for (int i = 0; i < int(entries.size()); ++i) {
            const Entry& entry = entries[size_t(i)];
            if (entry.state != Opened::Plain)
                continue;
            const std::string_view plain(entry.plain.constData(), size_t(entry.plain.size()));
            const auto [at, added] = groupOf.try_emplace(plain, int(sameGroups.size()));
            if (added)
                sameGroups.emplace_back();
            sameGroups[size_t(at->second)].push_back(i);
            report.checkedCount += 1;
        }
    }
    std::vector<int> unique;
    unique.reserve(sameGroups.size());
    std::vector<const std::vector<int>*> reusedGroups;
    std::vector<bool> reused(entries.size(), false);
    for (const std::vector<int>& group : sameGroups) {
        unique.push_back(group.front());
        if (group.size() > 1) {
            reusedGroups.push_back(&group);
            for (int i : group)
                reused[size_t(i)] = true;
        }
    }
    // Groups in the order of their passwords, as equal sizes are listed.
    std::sort(reusedGroups.begin(), reusedGroups.end(), [&](const auto* a, const auto* b) {
        return entries[size_t(a->front())].plain < entries[size_t(b->front())].plain;
    });
    for (const std::vector<int>* group : reusedGroups) {
        ReusedGroup found;
        found.records.reserve(qsizetype(group->size()));
        for (int i : *group)
            found.records.append(itemOf(records[i], QString()));
        report.reused.append(found);
    }
    estimateAll(entries, unique, progress);
    for (const std::vector<int>& group : sameGroups) {
        for (size_t k = 1; k < group.size(); ++k)
            entries[size_t(group[k])].strength = entries[size_t(group.front())].strength;
    }

    const qint64 yearAgo = now.addYears(-1).toMSecsSinceEpoch();
    std::vector<std::pair<qint64, int>> oldOnes;
    double healthSum = 0;
    int judged = 0;
    for (int i = 0; i < int(entries.size()); ++i) {
        const HealthRecord& record = records[i];
        const Entry& entry = entries[size_t(i)];
        const bool weak = entry.state == Opened::Plain && entry.strength.isWeak();
        if (weak)
            report.weak.append(itemOf(record, entry.strength.reason, entry.strength.score));
        const bool old = entry.changedMs && *entry.changedMs < yearAgo;
        if (old)
            oldOnes.emplace_back(*entry.changedMs, i);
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
        // At most one report waits for the user-interface thread, and it tells the latest count: a
        // thread kept from its turns for a while catches up with one update, not hundreds.
        struct Latest {
            std::atomic<int> done{0};
            std::atomic<int> total{0};
            std::atomic<bool> waiting{false};
        };
        auto latest = std::make_shared<Latest>();
        onUi = [progress, latest](int done, int total) {
            latest->total = total;
            // Helpers report out of order: the count only goes up.
            int seen = latest->done;
            while (done > seen && !latest->done.compare_exchange_weak(seen, done)) {
            }
            if (latest->waiting.exchange(true))
                return;
            OffThread::toUiThread([progress, latest] {
                latest->waiting = false;
                progress(latest->done, latest->total);
            });
        };
    }
    // The records are let go on the worker too: freeing a large vault's texts takes a while, and
    // the last holder of a list frees it where it lets go.
    auto held = std::make_shared<QList<HealthRecord>>(std::move(records));
    auto job = [held, key, now, onUi]() {
        HealthReport report = analyze(*held, key ? &key->bytes() : nullptr, now, onUi);
        // Its block too: clear() would keep it, and freeing it can sort out a whole arena of memory.
        QList<HealthRecord>().swap(*held);
        // The vault's texts leave holes all over the heap; hand them back to the system.
        MemoryTrim::giveBack();
        return report;
    };
    co_return co_await OffThread::run(job);
}
