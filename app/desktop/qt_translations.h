#pragma once

#include <QString>
#include <QStringList>

// The toolkit's own texts (file dialogs, the text fields' context menus, message boxes) in the
// program's language, Simplified Chinese.
namespace QtTranslations {
inline constexpr auto kFileName = "qtbase_zh_CN.qm";

// Where the translation file is looked for, in order: the "translations" folder beside the
// program (shipped with it), then the toolkit's own translations folder.
QStringList searchFolders();
// Loads and installs the first file found. Returns the path it was loaded from; empty when none
// could be loaded (the texts then stay in English).
QString install();
} // namespace QtTranslations
