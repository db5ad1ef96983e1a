/*
 * Writes each line to the installed sink or, without one, to standard output as UTF-8, under one
 * mutex.
 */
#include "base/console.h"

#include <QMutex>
#include <cstdio>

namespace {
QMutex sinkMutex;
Console::Sink& currentSink() {
    static Console::Sink sink;
    return sink;
}
} // namespace

void Console::line(const QString& text) {
    QMutexLocker lock(&sinkMutex);
    if (currentSink()) {
        // Runs with the mutex held, so a sink must not call line or setSink.
        currentSink()(text);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Console::setSink(Sink sink) {
    QMutexLocker lock(&sinkMutex);
    currentSink() = std::move(sink);
}
