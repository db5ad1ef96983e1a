// Takes snapshots or restores a vault over and over until it is killed, so a test can kill it at a
// random moment and check the vault afterwards:
//   snapshot_child snapshot VAULT FOLDER            snapshots VAULT into FOLDER, again and again
//   snapshot_child restore VAULT FOLDER A B         restores A, then B, then A, ... into VAULT, each
//                                                   time after a snapshot of VAULT into FOLDER
//   snapshot_child limited VAULT FOLDER BYTES       one snapshot with files limited to BYTES (a full
//                                                   disk); prints the error and exits 1 when it fails
// Prints "ready" once before the first round.
#include "base/lockwren_error.h"
#include "core/backup/vault_snapshots.h"

#include <QCoreApplication>
#include <QDateTime>

#include <csignal>
#include <cstdio>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString mode = args[1], vault = args[2], folder = args[3];
    QDateTime at = QDateTime::currentDateTime();
    try {
        if (mode == QLatin1String("limited")) {
#ifndef Q_OS_WIN
            // Writing past the limit fails with EFBIG instead of killing the process.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlim_t bytes = args.value(4).toULongLong();
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
#endif
            VaultSnapshots::take(vault, folder, SnapshotCatalog::Kind::Manual, at);
            std::puts("taken");
            return 0;
        }
        std::puts("ready");
        std::fflush(stdout);
        for (int round = 0;; ++round) {
            at = at.addSecs(1);
            if (mode == QLatin1String("snapshot")) {
                VaultSnapshots::take(vault, folder, SnapshotCatalog::Kind::Daily, at);
                VaultSnapshots::prune(folder, at);
            } else {
                VaultSnapshots::take(vault, folder, SnapshotCatalog::Kind::BeforeRestore, at);
                VaultSnapshots::prune(folder, at);
                const QString prepared = VaultSnapshots::prepareReplacement(args[4 + round % 2], vault);
                VaultSnapshots::swapIn(prepared, vault);
            }
        }
    } catch (const std::exception& e) {
        std::printf("error: %s\n", errorText(e).toUtf8().constData());
        return 1;
    }
}
