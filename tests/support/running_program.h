#pragma once

#include <QHash>
#include <QLocalSocket>
#include <QProcess>
#include <QString>

// The real program as a child process (lockwren_under_test: lockwren plus the test control
// channel), driven through that channel (LOCKWREN_TEST_CONTROL). Inherits the test's isolated
// environment; killed if still running at the end.
class RunningProgram {
public:
    // lockwren_under_test, built beside the tests (all programs of the build land in one folder).
    static QString builtProgram();

    // workingDirectory: where the program is started (its tray icon is looked up beneath it);
    // by default the program's folder.
    explicit RunningProgram(const QString& workingDirectory = {}, const QString& program = builtProgram());
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Starts the program and waits until its first frame has been drawn.
    bool start(int timeoutMs = 20000);
    // Sends one command line and returns the answer line (empty on failure).
    QString command(const QString& line, int timeoutMs = 10000);
    // The answer of "state" as key/value pairs.
    QHash<QString, QString> state();
    bool waitForExit(int timeoutMs = 10000);

    QProcess& process() { return m_process; }
    QString output() const { return QString::fromUtf8(m_output); }

private:
    bool connectChannel(int timeoutMs);

    QProcess m_process;
    QLocalSocket m_socket;
    QString m_socketPath;
    QByteArray m_output;
};
