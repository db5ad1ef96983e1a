/*
 * Runs the start-up steps strictly in sequence, each in its own try block, so a step that throws a
 * standard exception is reported on the console and the next one still runs. The leftovers go
 * first, before the database or the device key is touched.
 */
#include "core/startup.h"

#include "core/database/db_helper.h"
#include "core/database/sqlite_api.h"
#include "core/xlsx/temporary_file_note.h"
#include "utils/console.h"
#include "utils/device_key.h"
#include "utils/lockwren_error.h"

void Startup::removeLeftoverFiles() {
    try {
        for (const QString& path : TemporaryFileNote::removeLeftovers())
            Console::line(QStringLiteral("已删除中断的导出留下的临时文件: ") + path);
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("临时文件清理失败: ") + errorText(e));
    }
}

QCoro::Task<void> Startup::prepareServices() {
    // An export cut short by a crash may have left a workbook of plain-text passwords behind.
    removeLeftoverFiles();
    try {
        // The result is dropped: calling it here gives a binding failure its own console line
        // before the database is opened.
        SqliteLibrary::api();
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("SQLite 初始化失败: ") + errorText(e));
    }
    try {
        co_await DBHelper::database();
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("数据库初始化失败: ") + errorText(e));
    }
    try {
        co_await DeviceKeyManager::getOrCreateKey();
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("密钥获取失败: ") + errorText(e));
    }
}
