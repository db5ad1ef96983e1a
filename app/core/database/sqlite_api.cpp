/*
 * Finds a SQLite library at run time and hands out one table of its function pointers to the rest
 * of the program. The first call to api() or loadFrom() picks the paths, loads the library and
 * resolves every name; calls after a success reuse the same table. A failed attempt throws and
 * leaves the state untouched, so the next call tries again. One mutex covers both the load and the
 * check for it.
 */
#include "core/database/sqlite_api.h"

#include "base/console.h"
#include "base/lockwren_error.h"
#include "desktop/platform.h"

#include <QLibrary>
#include <QMutex>

namespace {
// Guards loaded and isLoaded, and is held for the whole load, so threads that ask at the same time
// wait for one attempt.
QMutex loadMutex;
SqliteApi loaded;
bool isLoaded = false;

// Fn is deduced from the slot, so the cast takes the exact signature that sqlite3.h declares for
// that function.
template <typename Fn> void resolve(QLibrary& lib, Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(lib.resolve(name));
    if (!slot)
        throw LockwrenError(QStringLiteral("SQLite function %1 not found: %2")
                                .arg(QString::fromLatin1(name), lib.errorString()));
}

SqliteApi resolveAll(QLibrary& lib) {
    // Filled as a local value: if a name is missing, the throw leaves the shared table as it was.
    SqliteApi api;
    resolve(lib, api.open_v2, "sqlite3_open_v2");
    resolve(lib, api.close_v2, "sqlite3_close_v2");
    resolve(lib, api.prepare_v2, "sqlite3_prepare_v2");
    resolve(lib, api.step, "sqlite3_step");
    resolve(lib, api.finalize, "sqlite3_finalize");
    resolve(lib, api.bind_null, "sqlite3_bind_null");
    resolve(lib, api.bind_int64, "sqlite3_bind_int64");
    resolve(lib, api.bind_double, "sqlite3_bind_double");
    resolve(lib, api.bind_text, "sqlite3_bind_text");
    resolve(lib, api.bind_blob, "sqlite3_bind_blob");
    resolve(lib, api.column_count, "sqlite3_column_count");
    resolve(lib, api.column_name, "sqlite3_column_name");
    resolve(lib, api.column_type, "sqlite3_column_type");
    resolve(lib, api.column_int64, "sqlite3_column_int64");
    resolve(lib, api.column_double, "sqlite3_column_double");
    resolve(lib, api.column_text, "sqlite3_column_text");
    resolve(lib, api.column_blob, "sqlite3_column_blob");
    resolve(lib, api.column_bytes, "sqlite3_column_bytes");
    resolve(lib, api.errmsg, "sqlite3_errmsg");
    resolve(lib, api.changes, "sqlite3_changes");
    resolve(lib, api.last_insert_rowid, "sqlite3_last_insert_rowid");
    resolve(lib, api.busy_timeout, "sqlite3_busy_timeout");
    resolve(lib, api.extended_result_codes, "sqlite3_extended_result_codes");
    resolve(lib, api.get_autocommit, "sqlite3_get_autocommit");
    resolve(lib, api.reset, "sqlite3_reset");
    resolve(lib, api.clear_bindings, "sqlite3_clear_bindings");
    resolve(lib, api.progress_handler, "sqlite3_progress_handler");
    resolve(lib, api.backup_init, "sqlite3_backup_init");
    resolve(lib, api.backup_step, "sqlite3_backup_step");
    resolve(lib, api.backup_finish, "sqlite3_backup_finish");
    resolve(lib, api.errcode, "sqlite3_errcode");
    return api;
}

void loadLocked(const QString& besideProgram, const QString& plainName) {
    // The library stays loaded until the process ends.
    auto* lib = new QLibrary();
    Console::line(QStringLiteral("尝试加载 DLL: ") + besideProgram);
    lib->setFileName(besideProgram);
    if (!lib->load()) {
        Console::line(QStringLiteral("绝对路径加载失败，回退默认加载: ") + lib->errorString());
        // The same QLibrary object tries again with a bare name, which leaves the search to the
        // system's loader.
        lib->setFileName(plainName);
        if (!lib->load()) {
            // Copied before the delete, because the text comes from lib. It describes the second
            // attempt; the first one's error went to the console.
            const QString error = lib->errorString();
            delete lib;
            throw LockwrenError(error);
        }
    }
    try {
        loaded = resolveAll(*lib);
    } catch (...) {
        // Deleting a QLibrary does not unload it, so the unload has to be explicit.
        lib->unload();
        delete lib;
        throw;
    }
    // Set last, so the flag is true only with a complete table.
    isLoaded = true;
}

QString defaultPlainName() {
#ifdef Q_OS_WIN
    return QStringLiteral("sqlite3.dll");
#else
    return QStringLiteral("libsqlite3.so.0");
#endif
}
} // namespace

const SqliteApi& SqliteLibrary::api() {
    QMutexLocker lock(&loadMutex);
    if (!isLoaded) {
        const auto candidates = Platform::libraryCandidates(QStringLiteral("sqlite3"), defaultPlainName());
        loadLocked(candidates.besideProgram, candidates.plainName);
    }
    // The reference is used after the lock is gone; that works because loaded is not written again
    // once isLoaded is true.
    return loaded;
}

const SqliteApi* SqliteLibrary::loadedApi() {
    QMutexLocker lock(&loadMutex);
    return isLoaded ? &loaded : nullptr;
}

void SqliteLibrary::loadFrom(const QString& besideProgramPath, const QString& plainName) {
    QMutexLocker lock(&loadMutex);
    // After an earlier load both arguments are ignored, and the library already in use stays.
    if (!isLoaded)
        loadLocked(besideProgramPath, plainName);
}
