#pragma once

#include <QString>
#include <QStringList>

namespace DetachedProcess {
// Starts program with arguments and does not wait for it; it keeps running after this program ends.
// Where files carry an execute permission, the owner's is added first (a downloaded file has none).
// Throws LockwrenError with the system's reason when the process cannot be started.
void start(const QString& program, const QStringList& arguments);
} // namespace DetachedProcess
