// Starts writing a workbook of plain-text passwords to the path given and stops half-way: it prints
// "writing" and waits to be killed, as a program that crashes during an export would stop.
#include "core/xlsx/xlsx_writer.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    XlsxWriter writer(QString::fromLocal8Bit(argv[1]));
    const int sheet = writer.addWorksheet(QStringLiteral("Passwords"));
    for (int row = 0; row < 100; ++row)
        writer.writeText(sheet, row, 2, QStringLiteral("plain password %1").arg(row));
    std::printf("writing\n");
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
