#pragma once

#include <QString>

// Where users give feedback, set at build time (LOCKWREN_FEEDBACK_*): the e-mail address, the
// feedback group's number, and the group's address, which assets/img/qq_group_qr.png encodes.
namespace FeedbackSettings {
inline QString emailAddress() {
    return QStringLiteral(LOCKWREN_FEEDBACK_EMAIL);
}
inline QString groupNumber() {
    return QStringLiteral(LOCKWREN_FEEDBACK_GROUP_NUMBER);
}
inline QString groupAddress() {
    return QStringLiteral(LOCKWREN_FEEDBACK_GROUP_ADDRESS);
}
} // namespace FeedbackSettings
