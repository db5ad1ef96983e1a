#include "core/startup.h"

#include "base/console.h"
#include "base/lockwren_error.h"
#include "core/database/db_helper.h"
#include "core/database/sqlite_api.h"
#include "utils/device_key.h"

QCoro::Task<void> Startup::prepareServices() {
    try {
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
