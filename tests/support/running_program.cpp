/*
 * Launches a child process with its own control socket path in the environment and talks to it in
 * text lines. start() has to succeed first: it launches the child, connects the socket and polls
 * state() until the first frame is reported. After that, command() writes a line and blocks for
 * the answer, while the child's output gathers in m_output.
 */
#include "support/running_program.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

namespace {
int g_counter = 0;
}

RunningProgram::RunningProgram(const QString& workingDirectory, const QString& program) {
    const QString scratch = qEnvironmentVariable("LOCKWREN_TEST_SCRATCH", QDir::tempPath());
    // The process id keeps test programs running side by side apart, and the counter separates
    // instances within one: the second in process 4000 gets control-4000-2.
    m_socketPath = QDir(scratch).filePath(
        QStringLiteral("control-%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_counter));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCKWREN_TEST_CONTROL"), m_socketPath);
    // The run's update check goes to a closed local port, never to another host.
    env.insert(QStringLiteral("LOCKWREN_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9/version"));
    m_process.setProcessEnvironment(env);
    m_process.setProgram(program);
    m_process.setWorkingDirectory(workingDirectory.isEmpty() ? QFileInfo(program).absolutePath()
                                                             : workingDirectory);
    // Standard error is merged into standard output, so output() holds both.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += m_process.readAll(); });
}

QString RunningProgram::builtProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lockwren_under_test"));
}

RunningProgram::~RunningProgram() {
    m_socket.abort();
    // Waiting after the kill lets the child end before its QProcess is destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool RunningProgram::connectChannel(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A child that has already exited will not open the socket, so this gives up without using
        // the rest of the timeout.
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_socket.connectToServer(m_socketPath);
        if (m_socket.waitForConnected(200))
            return true;
        // The child may not be listening yet. The failed attempt is reset so that the next round
        // can connect again.
        m_socket.abort();
        QTest::qWait(50);
    }
    return false;
}

bool RunningProgram::start(int timeoutMs) {
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs) || !connectChannel(timeoutMs))
        return false;
    // Launching, connecting and drawing each get the full timeout, so with the default of 20000 a
    // slow start can take about a minute before it fails.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A failed command gives an empty map, which reads as not ready and leads to another try.
        if (state().value(QStringLiteral("firstframe")) == QLatin1String("1"))
            return true;
        QTest::qWait(50);
    }
    return false;
}

QString RunningProgram::command(const QString& line, int timeoutMs) {
    if (m_socket.state() != QLocalSocket::ConnectedState)
        return {};
    m_socket.write(line.toUtf8() + '\n');
    m_socket.flush();
    QDeadlineTimer deadline(timeoutMs);
    // A partly received line stays in the socket until its newline comes. Answers carry no tag, so
    // the next full line is taken as the reply to this command.
    while (!m_socket.canReadLine()) {
        if (deadline.hasExpired() || m_socket.state() != QLocalSocket::ConnectedState)
            return {};
        m_socket.waitForReadyRead(100);
    }
    return QString::fromUtf8(m_socket.readLine()).trimmed();
}

QHash<QString, QString> RunningProgram::state() {
    QHash<QString, QString> values;
    // "firstframe=1 a=b=c" gives firstframe → 1 and a → b=c, as only the first equals sign splits.
    // A word without one maps to an empty value, and values cannot contain spaces.
    for (const QString& pair : command(QStringLiteral("state")).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        values.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return values;
}

bool RunningProgram::waitForExit(int timeoutMs) {
    const bool finished = m_process.waitForFinished(timeoutMs);
    // Picks up whatever the readyRead handler has not yet taken, so output() is complete after an
    // exit.
    m_output += m_process.readAll();
    return finished;
}
