#pragma once

#include <QStringList>

// Where the font files the program draws with lie on this system.
namespace FontFiles {
// The Material Icons font, in the order to try: the copy shipped beside the program
// (assets/fonts/), then, outside Windows, the one of the system's font package.
QStringList materialIconsCandidates();
} // namespace FontFiles
