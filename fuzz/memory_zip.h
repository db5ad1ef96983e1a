/*
 * packZip hands libzip a growable memory buffer in place of a file, adds the entries, and reads
 * the buffer back once closing the archive has written it. A failure up to and including that
 * close aborts the process.
 */
#pragma once

// A stored (uncompressed) zip of the given entries, made in memory, for fuzzers that wrap their input
// into an otherwise valid archive.

#include <QByteArray>
#include <QList>
#include <QPair>

#include <zip.h>

#include <cstdlib>

inline QByteArray packZip(const QList<QPair<const char*, QByteArray>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        std::abort();
    // Closing the archive drops its own reference to the buffer; this extra one keeps the bytes
    // readable until zip_source_free.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        std::abort();
    for (const auto& entry : entries) {
        // The source refers to the entry's bytes without copying, so entries must outlive
        // zip_close.
        zip_source_t* source =
            zip_source_buffer(archive, entry.second.constData(), zip_uint64_t(entry.second.size()), 0);
        const zip_int64_t index = zip_file_add(archive, entry.first, source, 0);
        if (index < 0)
            std::abort();
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0)
        std::abort();
    QByteArray out;
    if (zip_source_open(buffer) == 0) {
        char chunk[65536];
        zip_int64_t got;
        while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
            out.append(chunk, qsizetype(got));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}
