#pragma once

#include <QString>
#include <QStringView>

// Text forms of cell values: whole numbers as plain digits, other numbers in the shortest decimal form
// that reads back to the same value, dates "yyyy-MM-dd", date-times "yyyy-MM-ddTHH:mm:ss" (with
// ".zzz" only when there are milliseconds), times "HH:mm:ss".
namespace CellText {
enum class DateKind { None, Date, DateTime, Time, ElapsedTime };

QString number(double value);

// What a number format shows: a date, a time, both, or none. Built-in formats are known by id;
// a custom format code counts when its first section has date or time parts.
DateKind kindOfFormat(int numFmtId, const QString& customCode);
DateKind kindOfCode(QStringView code);

// The text of serial under a date format; falls back to number() outside the calendar's range.
QString dateSerial(double serial, DateKind kind, bool date1904);

// Decodes the _xHHHH_ escapes Office Open XML uses for characters XML cannot carry.
QString unescapeOoxml(const QString& text);
} // namespace CellText
