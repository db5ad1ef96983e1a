#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct zip;

// Read-only access to the entries of a zip archive held in memory, with a budget: the entries read
// may inflate to at most maxInflatedBytes altogether, and no entry past minimumChecked bytes may
// inflate more than maxRatio times its compressed size. Sizes the archive declares are not trusted:
// the bytes actually inflated are counted. Every failure is a LockwrenError.
class ZipArchive {
public:
    struct Limits {
        qint64 maxInflatedBytes = 200LL * 1024 * 1024;
        qint64 maxRatio = 100;
        qint64 minimumChecked = 1024 * 1024;
    };

    // data must outlive the archive.
    ZipArchive(const QByteArray& data, const Limits& limits);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool contains(const QString& name) const;
    // The entry's bytes; fails when it is missing, damaged or over the budget.
    QByteArray read(const QString& name);

private:
    struct Closer {
        void operator()(zip* archive) const;
    };
    std::unique_ptr<zip, Closer> m_archive;
    Limits m_limits;
    qint64 m_inflated = 0;
};
