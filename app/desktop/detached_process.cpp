#include "desktop/detached_process.h"

#include "base/lockwren_error.h"

#include <QFile>
#include <QProcess>

void DetachedProcess::start(const QString& program, const QStringList& arguments) {
#ifndef Q_OS_WIN
    // A failure here shows up as the start's own error below.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
#endif
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!process.startDetached())
        throw LockwrenError(process.errorString());
}
