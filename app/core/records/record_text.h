#pragma once

#include <QString>
#include <QVariantMap>

// How a record reads to the user: timestamps, the details text, which addresses open.
namespace RecordLogic {

// A stored timestamp for display: "yyyy-MM-dd HH:mm:ss" local time; "未知时间" when empty; any text
// that is not an ISO-8601 date-time unchanged.
QString formatTime(const QString& stored);

// The text "复制详情信息" puts on the clipboard.
QString detailsText(const QVariantMap& record, const QString& decryptedPassword);

// Whether a record's address may be opened: after normalising, http or https with a host.
bool isOpenableAddress(const QString& url);

} // namespace RecordLogic
