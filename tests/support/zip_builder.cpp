/*
 * Builds a zip archive in a temporary directory with libzip and returns its bytes, adding the
 * entries in list order.
 */
#include "support/zip_builder.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdlib>

QByteArray ZipBuilder::build(const QList<Entry>& entries) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.zip"));
    int error = 0;
    zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        std::abort();
    for (const Entry& entry : entries) {
        // libzip reads the buffer at zip_close, so each content stays alive until then.
        zip_source_t* source =
            zip_source_buffer(archive, entry.second.constData(), zip_uint64_t(entry.second.size()), 0);
        // Once added, the source belongs to the archive, so it is not freed here.
        if (!source || zip_file_add(archive, entry.first.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0)
            std::abort();
    }
    // The file is written out here, so reading it has to wait until this succeeds.
    if (zip_close(archive) != 0)
        std::abort();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}
