#pragma once

#include <QString>

// Where users give feedback. The group address is set at build time
// (LOCKWREN_FEEDBACK_GROUP_ADDRESS); assets/img/qq_group_qr.png encodes the same address.
namespace FeedbackSettings {
inline QString groupAddress() { return QStringLiteral(LOCKWREN_FEEDBACK_GROUP_ADDRESS); }
} // namespace FeedbackSettings
