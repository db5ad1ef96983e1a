#pragma once

#include <QString>

// Where the bundled font files are found on this system.
namespace FontFiles {
// The Material Icons font: beside the program first (a Windows package ships it there), then the
// system's font package. Empty when neither exists.
QString materialIconsPath();
} // namespace FontFiles
