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

// Makes sure what stands at path may hold this user's secrets: a link, something of the other kind
// (a file where a folder belongs or the reverse) or something owned by someone else is refused
// (false, reason says why); our own that others can reach is narrowed to the user alone. Nothing
// at path is fine (true).
bool securePrivateFolder(const QString& folder, QString* reason = nullptr);
bool securePrivateFile(const QString& path, QString* reason = nullptr);

// securePrivateFolder for root and every folder between it and file, from the top down, then
// securePrivateFile for file. A file outside root has only itself checked. reason names the path
// that was refused.
bool securePrivatePath(const QString& root, const QString& file, QString* reason = nullptr);

// Moves source over target in one step. A link standing at target is replaced, never followed.
bool replaceFile(const QString& source, const QString& target, QString* error = nullptr);
} // namespace PrivateFiles
