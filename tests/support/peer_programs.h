#pragma once

// Programs not written here that check our workbooks from outside (openpyxl, LibreOffice).
// Header-only: it uses the test program's LOCKWREN_SOURCE_DIR.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace PeerPrograms {
// Debian's interpreter, where python3-openpyxl is installed (a python3 earlier on PATH may not see it).
inline QString python() {
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStandardPaths::findExecutable("python3");
}

// The interpreter when it can import module, else "".
inline QString requirePython(const QString& module) {
    const QString program = python();
    if (program.isEmpty())
        return {};
    QProcess p;
    p.start(program, {QStringLiteral("-c"), QStringLiteral("import ") + module});
    p.waitForFinished(60000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? program : QString();
}

inline QString peerScript(const char* name) {
    return QStringLiteral(LOCKWREN_SOURCE_DIR "/tests/peers/") + QLatin1String(name);
}

// Runs program; returns its standard output, failing the current test (by an empty result and a
// warning) when it does not succeed.
inline QByteArray run(const QString& program, const QStringList& args, int timeoutMs = 60000) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
        return {};
    }
    return p.readAllStandardOutput();
}

// Writes a workbook with openpyxl from a JSON description (see tests/peers/openpyxl_write.py).
inline bool writeWithOpenpyxl(const QString& path, const QString& json) {
    QTemporaryDir dir;
    const QString spec = dir.filePath(QStringLiteral("spec.json"));
    QFile file(spec);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(json.toUtf8());
    file.close();
    run(python(), {peerScript("openpyxl_write.py"), spec, path});
    return QFileInfo::exists(path);
}

// What openpyxl sees in a workbook (see tests/peers/openpyxl_dump.py).
inline QJsonObject dumpWithOpenpyxl(const QString& path) {
    return QJsonDocument::fromJson(run(python(), {peerScript("openpyxl_dump.py"), path})).object();
}

// Converts a spreadsheet file (a flat OpenDocument .fods, say) to .xlsx with LibreOffice into outDir.
// Returns the path of the new workbook, or "" when LibreOffice is not installed.
inline QString convertWithLibreOffice(const QString& source, const QString& outDir) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (program.isEmpty())
        return {};
    const QString profile =
        QUrl::fromLocalFile(QDir(outDir).filePath(QStringLiteral("lo-profile"))).toString();
    run(program,
        {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
         QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
         QStringLiteral("--outdir"), outDir, source},
        800000);
    return QDir(outDir).filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".xlsx"));
}
} // namespace PeerPrograms
