// The vault's read queries over 100,000 records, each against the sqlite3 command-line tool on
// the same file in the same run, in alternated rounds:
// - the record list of the record page (all records, in the list's order),
// - the record list of one category,
// - a search over name, account, address and notes,
// - the full-table read of the spreadsheet export (getAllPasswords).
// Ours: the statement on the database thread plus turning every row into a record map, timed
// from the caller. sqlite3: its own ".timer" figure for the statement with every row formatted
// as text into /dev/null, in a fresh process each round (so its page cache starts cold; the
// file is in the system's cache for both).
// Usage: build/bin/bench_vault_queries [records]   (works in a temporary folder)
#include "base/console.h"
#include "core/database/db_helper.h"

#include "support/await.h"
#include "vault_fill.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRounds = 7;
const QString kListOrder = QStringLiteral(" ORDER BY pinned DESC, sort_order ASC, update_time DESC");
const QString kSearch = QStringLiteral("user4242");

struct Query {
    const char* label;
    QString sql; // with ? arguments, as the program runs it
    QVariantList args;
    QString cliSql; // the same with the arguments written in (fixed bench texts, no outside input)
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The statement's time as the sqlite3 tool measures it, in milliseconds; -1 when it failed.
double cliMs(const QString& file, const QString& sql) {
    QProcess cli;
    cli.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file});
    if (!cli.waitForStarted(10000))
        return -1;
    cli.write(QStringLiteral(".output /dev/null\n.timer on\n%1;\n").arg(sql).toUtf8());
    cli.closeWriteChannel();
    cli.waitForFinished(120000);
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Run Time: real ([0-9.]+)")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() * 1000 : -1;
}

qsizetype cliRows(const QString& file, const QString& sql) {
    QProcess cli;
    cli.start(QStringLiteral("sqlite3"),
              {QStringLiteral("-batch"), file, QStringLiteral("SELECT count(*) FROM (%1)").arg(sql)});
    cli.waitForFinished(120000);
    return QString::fromUtf8(cli.readAllStandardOutput()).trimmed().toLongLong();
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir base;
    BenchVault::useTemporaryBase(base);
    Console::setSink([](const QString&) {});

    Database* db = await(DBHelper::database());
    QElapsedTimer fill;
    fill.start();
    BenchVault::addRecords(DBHelper::databasePath(), records);
    std::printf("filled %d records in %lld ms\n", records, fill.elapsed());
    const QString file = DBHelper::databasePath();

    const QString like = QLatin1Char('%') + kSearch + QLatin1Char('%');
    const QString searchFilter =
        QStringLiteral(" AND (name LIKE ? OR account LIKE ? OR url LIKE ? OR notes LIKE ?)");
    QString cliSearch = QStringLiteral("SELECT * FROM password WHERE 1=1") + searchFilter + kListOrder;
    for (int i = 0; i < 4; ++i)
        cliSearch.replace(cliSearch.indexOf(QLatin1Char('?')), 1,
                          QLatin1Char('\'') + like + QLatin1Char('\''));
    const std::vector<Query> queries{
        {"record list, all records",
         QStringLiteral("SELECT * FROM password WHERE 1=1") + kListOrder,
         {},
         QStringLiteral("SELECT * FROM password WHERE 1=1") + kListOrder},
        {"record list, one category",
         QStringLiteral("SELECT * FROM password WHERE 1=1 AND category_id = ?") + kListOrder,
         {QStringLiteral("cat_work")},
         QStringLiteral("SELECT * FROM password WHERE 1=1 AND category_id = 'cat_work'") + kListOrder},
        {"search \"user4242\"",
         QStringLiteral("SELECT * FROM password WHERE 1=1") + searchFilter + kListOrder,
         {like, like, like, like},
         cliSearch},
        {"export read (getAllPasswords)",
         QStringLiteral("SELECT * FROM password ORDER BY pinned DESC, sort_order DESC, update_time DESC"),
         {},
         QStringLiteral("SELECT * FROM password ORDER BY pinned DESC, sort_order DESC, update_time DESC")},
    };

    std::printf("%d records, %d alternated rounds, medians; ratio = ours / sqlite3 tool, median of pairs\n",
                records, kRounds);
    std::printf("  %-32s %8s %10s %12s %8s\n", "query", "rows", "ours ms", "sqlite3 ms", "ratio");
    for (const Query& q : queries) {
        std::vector<double> ours, cli, ratios;
        qsizetype rows = 0;
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            // A named list: GCC 12 destroys a braced temporary passed to a coroutine twice.
            const QVariantList args = q.args;
            rows = await(db->query(q.sql, args)).size();
            const double mine = timer.nsecsElapsed() / 1e6;
            const double theirs = cliMs(file, q.cliSql);
            ours.push_back(mine);
            cli.push_back(theirs);
            ratios.push_back(mine / theirs);
        }
        const qsizetype expected = cliRows(file, q.cliSql);
        std::printf("  %-32s %8lld %10.1f %12.1f %8.2f%s\n", q.label, static_cast<long long>(rows),
                    median(ours), median(cli), median(ratios),
                    rows == expected ? "" : "  [ROW COUNTS DIFFER]");
    }
    std::printf("peak memory of this process: %.1f MiB\n", BenchVault::peakMemoryMiB());
    return 0;
}
