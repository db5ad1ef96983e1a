#pragma once

#include <QCoroTask>
#include <QString>

// Lets a user action's task run on its own. Nobody awaits it, so a failure would be lost: it is
// printed as one console line, failurePrefix followed by the error's text.
void runInBackground(QCoro::Task<void> task, const QString& failurePrefix);
