#pragma once

#include "core/records/record_row.h"

#include <QCoroTask>
#include <QFuture>

#include <memory>
#include <optional>

// Loads record lists for the pages. A page's newer load makes its older one moot: a load still
// queued on the database thread when every page that asked for it has moved on is skipped there,
// and one already running stops within a few hundred rows.
// Pages asking for the same query at the same data version share one run and one row list, also
// when the other page's load has already ended.
class RecordLoader {
public:
    struct Outcome {
        RecordRows rows;
        QString error; // not empty: the query failed
    };

    RecordLoader();
    ~RecordLoader();
    RecordLoader(const RecordLoader&) = delete;
    RecordLoader& operator=(const RecordLoader&) = delete;

    // Starts (or joins) a load and gives up interest in this loader's previous one. The result is
    // none when the load was skipped because nobody wanted it any more; callers also drop results of
    // loads their newer ones replaced.
    QFuture<std::optional<Outcome>> load(const RecordQuery& query, int dataVersion);

    // The first count rows of the query's list, read at once (not shared, never skipped): what a
    // page shows while a long list is still being read.
    static QCoro::Task<RecordRows> readHead(RecordQuery query, int count);
    // Whether another page holds a load of this query at this data version (running or ended),
    // which a new load joins.
    static bool isHeld(const RecordQuery& query, int dataVersion);

    // Hands a list to a worker thread to be freed there (a large list takes a while to free).
    static void releaseLater(RecordRows rows);

    // Tests: how many queries ran on the database thread, how many were skipped there before they
    // started, and how many of those that ran were stopped early because nobody wanted them any more.
    static int queriesRun();
    static int queriesSkipped();
    static int queriesStopped();

    struct Shared;

private:
    // Gives up interest in the current load.
    void letGo();

    std::shared_ptr<Shared> m_current;
};
