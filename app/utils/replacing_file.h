#pragma once

#include <QString>

// A file written under a temporary name beside its destination, readable and writable by its owner
// only, and moved over the destination in one step by commit(). Until then the destination is left as
// it was; a ReplacingFile destroyed without commit removes its temporary file.
class ReplacingFile {
public:
    // Creates the empty temporary file. Throws LockwrenError when the folder cannot take it.
    explicit ReplacingFile(const QString& destination);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const QString& temporaryPath() const { return m_temporary; }
    // Renames the temporary file over the destination, replacing a file already there.
    void commit();

private:
    QString m_destination;
    QString m_temporary;
    bool m_committed = false;
};
