#pragma once

#include <QString>

namespace FolderSync {
// Makes a rename inside folder durable: on Linux the folder's entries are flushed to disk (fsync of
// the folder); on Windows the move itself is written through, so this does nothing. False when the
// folder cannot be flushed.
bool sync(const QString& folder);
} // namespace FolderSync
