/*
 * Opens a zip archive held in memory and inflates single entries under one shared budget. The
 * constructor turns the bytes into a libzip handle; read() locates an entry, works out how much it
 * may yield, inflates it and adds the result to m_inflated. Each successful read thus leaves less
 * room for later ones, and reading the same entry twice is charged twice.
 */
#include "core/xlsx/zip_archive.h"

#include "base/lockwren_error.h"

#include <zip.h>

namespace {
QString zipErrorText(zip_error_t& error) {
    return QString::fromUtf8(zip_error_strerror(&error));
}

// Negative when there is no such entry; upper and lower case count as equal.
qint64 entryIndex(zip* archive, const QString& name) {
    return zip_name_locate(archive, name.toUtf8().constData(), ZIP_FL_NOCASE);
}
} // namespace

void ZipArchive::Closer::operator()(zip* archive) const {
    zip_discard(archive); // read-only: nothing to write back
}

ZipArchive::ZipArchive(const QByteArray& data, const Limits& limits) : m_limits(limits) {
    // libzip takes zero bytes for an empty archive; for a workbook that is simply not a zip file.
    if (data.isEmpty())
        throw LockwrenError(QStringLiteral("Not an Excel workbook (the file is not a zip archive)."));
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: it reads the caller's bytes in place.
    zip_source_t* source = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &error);
    if (!source) {
        const QString text = zipErrorText(error);
        zip_error_fini(&error);
        throw LockwrenError(QStringLiteral("Cannot read the file: ") + text);
    }
    zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    // A failed open leaves the source with the caller, so it is freed here; after a successful
    // open the archive owns it. The message is copied out before the error object is released.
    if (!archive) {
        const bool notZip = zip_error_code_zip(&error) == ZIP_ER_NOZIP;
        const QString text = zipErrorText(error);
        zip_error_fini(&error);
        zip_source_free(source);
        if (notZip)
            throw LockwrenError(QStringLiteral("Not an Excel workbook (the file is not a zip archive)."));
        throw LockwrenError(QStringLiteral("Not an Excel workbook: ") + text);
    }
    zip_error_fini(&error);
    m_archive.reset(archive);
}

ZipArchive::~ZipArchive() = default;

bool ZipArchive::contains(const QString& name) const {
    return entryIndex(m_archive.get(), name) >= 0;
}

QByteArray ZipArchive::read(const QString& name) {
    const qint64 index = entryIndex(m_archive.get(), name);
    if (index < 0)
        throw LockwrenError(QStringLiteral("The workbook has no part %1.").arg(name));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive.get(), zip_uint64_t(index), 0, &stat) != 0)
        throw LockwrenError(QStringLiteral("Cannot read part %1.").arg(name));
    // With the default limits, 50000 compressed bytes may become 5000000, while 2000 would give
    // 200000 and are raised to the 1048576 minimum. An unknown compressed size counts as 0 and
    // gets that minimum too. What is left of the budget caps either figure.
    const qint64 budget = m_limits.maxInflatedBytes - m_inflated;
    const qint64 compressed = (stat.valid & ZIP_STAT_COMP_SIZE) ? qint64(stat.comp_size) : 0;
    const qint64 ratioLimit = qMax(m_limits.minimumChecked, compressed * m_limits.maxRatio);
    const qint64 allowed = qMin(budget, ratioLimit);
    auto tooLarge = [&name] {
        return LockwrenError(
            QStringLiteral("Part %1 inflates beyond a safe size; the file is refused.").arg(name));
    };
    // A declared size over the limit is refused before any memory is reserved for it.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(allowed))
        throw tooLarge();

    struct FileCloser {
        void operator()(zip_file_t* file) const { zip_fclose(file); }
    };
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(m_archive.get(), zip_uint64_t(index), 0));
    if (!file)
        throw LockwrenError(QStringLiteral("Cannot open part %1: %2")
                                .arg(name, QString::fromUtf8(zip_strerror(m_archive.get()))));
    // Inflated straight into the result: the declared size (already within the limit) is only a first
    // guess, one byte more shows when the entry holds more than it declares.
    QByteArray out;
    out.resize((stat.valid & ZIP_STAT_SIZE) ? qsizetype(stat.size) + 1
                                            : qsizetype(qMin<qint64>(64 * 1024, allowed + 1)));
    qsizetype have = 0;
    for (;;) {
        // Doubling stops at allowed + 1, the one byte that reveals an entry over its limit. A
        // buffer already that large and full has thrown below, so this resize always adds room.
        if (have == out.size())
            out.resize(qsizetype(qMin<qint64>(qint64(out.size()) * 2, allowed + 1)));
        const zip_int64_t got = zip_fread(file.get(), out.data() + have, zip_uint64_t(out.size() - have));
        if (got < 0)
            throw LockwrenError(QStringLiteral("Part %1 is damaged: %2")
                                    .arg(name, QString::fromUtf8(zip_file_strerror(file.get()))));
        if (got == 0)
            break;
        have += qsizetype(got);
        if (have > allowed)
            throw tooLarge();
    }
    // Cuts off the unused tail, then charges the bytes really inflated, not the declared size.
    out.resize(have);
    m_inflated += out.size();
    return out;
}
