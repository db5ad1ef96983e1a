#pragma once

#include <QString>

// The program's bundled images: the assets folder beside the program, else beneath the current
// working directory.
namespace AssetFiles {
QString path(const QString& relativePath);
}
