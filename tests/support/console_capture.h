/*
 * Construction routes console output into a list, and destruction installs an empty sink.
 */
#pragma once

#include "base/console.h"

#include <QStringList>

// Collects the program's console lines while in scope.
class ConsoleCapture {
public:
    ConsoleCapture() {
        Console::setSink([this](const QString& line) { m_lines << line; });
    }
    // The installed lambda holds this object's address, so it must be replaced before the object
    // goes away.
    ~ConsoleCapture() { Console::setSink({}); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const QStringList& lines() const { return m_lines; }
    bool contains(const QString& text) const { return !m_lines.filter(text).isEmpty(); }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};
