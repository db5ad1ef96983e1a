#pragma once

#include <QStringList>

// Where the font files the program draws with lie on this system.
namespace FontFiles {
// A Material Icons font file (e.g. "MaterialIcons-Regular.ttf"), in the order to try: the copy
// shipped beside the program (assets/fonts/), then, outside Windows, the system's font package.
QStringList materialIconsCandidates(const QString& fileName);
} // namespace FontFiles
