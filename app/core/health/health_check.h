#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One record as the health check needs it: the password exactly as stored (sealed "v1:…" or a
// legacy plain text), in UTF-8.
struct HealthRecord {
    QString id;
    QString name;
    QString account;
    QString url;
    QString updateTime;
    QByteArray storedPassword;
};

// A record named in a finding, with what the finding says about it.
struct HealthItem {
    QString id;
    QString name;
    QString account;
    // weak: the reason ("常见密码", "过短", …); old: the update time as stored; http: the address.
    QString detail;
    // weak: the strength score 0–4; otherwise -1.
    int score = -1;
};

struct ReusedGroup {
    QList<HealthItem> records; // two or more; the count is records.size()
};

struct HealthReport {
    enum class Status {
        Ok,
        // The device key could not be read: passwords were not judged at all.
        KeyUnreadable,
        // The key was read but opens none of the sealed passwords (another machine's vault).
        KeyDoesNotOpen,
    };
    Status status = Status::Ok;
    // What the page says instead of password findings when status is not Ok.
    QString statusMessage;

    int recordCount = 0;
    int checkedCount = 0;    // passwords opened and judged
    int emptyCount = 0;      // records without a password
    int unreadableCount = 0; // sealed passwords the key did not open

    QList<HealthItem> weak;        // weakest first
    QList<ReusedGroup> reused;     // largest group first
    QList<HealthItem> old;         // not changed for more than a year, oldest first
    QList<HealthItem> insecureUrl; // addresses with http://

    int reusedRecordCount() const;
    // 0–100 over the records that could be judged; none when no password could be judged.
    std::optional<int> score;
};

namespace HealthCheck {
// (done, total) from a worker thread as the passwords are judged.
using Progress = std::function<void(int done, int total)>;

// Judges every record: key is the device key, or nullptr when it could not be read. Plain texts
// live only inside this call and are wiped before it returns; nothing is logged. now decides what
// is old. Runs on the calling thread and uses the other cores for opening the passwords and for the
// strength estimates; each distinct password is estimated once.
HealthReport analyze(const QList<HealthRecord>& records, const QByteArray* key, const QDateTime& now,
                     const Progress& progress = {});

// Reads the device key once and runs analyze off the user-interface thread with Clock's time; the
// records are let go there too. progress is called on the user-interface thread.
QCoro::Task<HealthReport> run(QList<HealthRecord> records, Progress progress = {});

// Local time of a stored timestamp text in any of the forms the program writes (ISO with "T" or a
// space, with or without fractions, or a date alone); invalid when it is none of them.
QDateTime parseTimestamp(const QString& text);
} // namespace HealthCheck
