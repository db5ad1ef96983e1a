// Reading and writing peer formats with 100,000 records: the browser CSV and KeePass 2 XML exports
// we write, then read back. Prints the time of each step; the database and the key are not involved
// (storing the records is measured by bench_spreadsheet's import path).
#include "core/peers/peer_export.h"
#include "core/peers/peer_import.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {
QList<PeerRecord> records(int count) {
    QList<PeerRecord> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        PeerRecord r;
        r.name = QStringLiteral("站点 %1").arg(i);
        r.account = QStringLiteral("user%1@example.com").arg(i);
        r.password = QStringLiteral("p@ss,\"word\" %1").arg(i);
        r.url = QStringLiteral("https://site%1.example.com/login").arg(i);
        r.notes = i % 10 == 0 ? QStringLiteral("第一行\n第二行") : QString();
        r.category = QStringLiteral("分类 %1").arg(i % 20);
        r.totpSecret = i % 5 == 0 ? QStringLiteral("JBSWY3DPEHPK3PXP") : QString();
        r.created = QDateTime::currentDateTimeUtc();
        r.updated = r.created;
        out << r;
    }
    return out;
}

template <typename F> auto timed(const char* what, F&& step) {
    QElapsedTimer timer;
    timer.start();
    auto result = step();
    std::printf("%-34s %8lld ms\n", what, static_cast<long long>(timer.elapsed()));
    return result;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = 100000;
    const QList<PeerRecord> plain = records(count);
    std::printf("%d records\n", count);
    const QByteArray csv = timed("write browser CSV", [&] { return PeerExport::browserCsv(plain); });
    const PeerReadout fromCsv = timed("read browser CSV", [&] { return PeerImport::read(csv); });
    const QByteArray xml = timed("write KeePass XML", [&] { return PeerExport::keePassXml(plain); });
    const PeerReadout fromXml = timed("read KeePass XML", [&] { return PeerImport::read(xml); });
    std::printf("CSV %.1f MB -> %lld records; XML %.1f MB -> %lld records\n", csv.size() / 1048576.0,
                static_cast<long long>(fromCsv.records.size()), xml.size() / 1048576.0,
                static_cast<long long>(fromXml.records.size()));
    return fromCsv.records.size() == count && fromXml.records.size() == count ? 0 : 1;
}
