#pragma once

#include <QString>
#include <QStringList>

// What a newly created vault file holds. Columns read "name TYPE [NOT NULL] [DEFAULT x] [PRIMARY KEY]"
// in column order, as RawDb::columns gives them.
namespace VaultSchema {
extern const QStringList kPasswordColumns;
extern const QStringList kCategoryColumns;
extern const QStringList kSettingsColumns;

// The five default categories with their names, icons, colours and orders, all active, level 1,
// both times one timestamp text. Fails the current test otherwise.
void verifyDefaultCategories(const QString& path);
// Version 12, exactly the three tables with these columns, the default categories and nothing
// else: no records, no settings. Fails the current test otherwise.
void verifyNewFile(const QString& path);
} // namespace VaultSchema
