#pragma once

#include <QString>
#include <QStringList>

// The font files the program draws its icons with, and where they lie on this system.
namespace FontFiles {
inline constexpr char kMaterialIcons[] = "MaterialIcons-Regular.ttf";
inline constexpr char kMaterialIconsOutlined[] = "MaterialIconsOutlined-Regular.ttf";
inline constexpr char kMaterialIconsRound[] = "MaterialIconsRound-Regular.ttf";
inline constexpr char kFontAwesomeSolid[] = "FontAwesome7Free-Solid-900.ttf";

// Where fileName may lie, in the order to try: the copy shipped beside the program
// (assets/fonts/), then, outside Windows and for the filled Material Icons only, the one of the
// system's font package.
QStringList candidates(const QString& fileName);

// Adds the first readable candidate of fileName to the program's fonts, once per run and file;
// the family it brings, or "" when none could be read.
QString loadFamily(const QString& fileName);
} // namespace FontFiles
