#pragma once

#include <QString>
#include <functional>

// Console lines of the program: plain text, no level, no timestamp.
namespace Console {
void line(const QString& text);

// Tests capture console lines through a sink; an empty function restores standard output.
using Sink = std::function<void(const QString&)>;
void setSink(Sink sink);
} // namespace Console
