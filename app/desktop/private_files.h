#pragma once

#include <QString>

// Files and folders that only the signed-in user may use: on Linux mode 0700/0600 and owned by the
// user; on Windows an access list for the user, SYSTEM and Administrators only.
namespace PrivateFiles {
// Creates folder with any missing parents. Each folder created here is private; folders that
// exist already are left as they are. False when a folder cannot be created.
bool makePath(const QString& folder);

// Creates an empty private file when nothing stands at path; an existing file is left as it is.
// False when it cannot be created.
bool createFileIfMissing(const QString& path);

// True when folder is a real folder (not a link) owned by this user that nobody else can write
// to; otherwise false and reason says why.
bool isPrivateFolder(const QString& folder, QString* reason = nullptr);

// Moves source over target in one step. A link standing at target is replaced, never followed.
bool replaceFile(const QString& source, const QString& target, QString* error = nullptr);
} // namespace PrivateFiles
