// Keeping a folder of 200 documents offline through the documents screen's
// flow against the local sink server, next to one curl fetching the same 200
// files one after the other into the same kind of folder (and, since the
// client syncs every copy, next to curl with a sync of its files after it):
//
//   bench_offline_folder [--download-mib N] [--runs N]
//
// Prints the best wall-clock and CPU time of each side over the runs, the
// largest growth of the client's peak resident memory, and the longest gap
// between two ticks of a 2 ms timer on the UI thread while the folder was
// fetched.

#include "measure.h"

#include "screens/documents/documents_screen.h"
#include "screens/documents/offline_folder_flow.h"
#include "session/signed_in_session.h"
#include "storage/local_store.h"

#include <QDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using namespace aktenhort;
using namespace bench;

namespace {

constexpr int kDocuments = 200;

QCoro::Task<void> run(QStringList arguments, QString baseUrl, QString dir)
{
    const int runs = int(option(arguments, QStringLiteral("--runs"), 3));
    const qint64 fileBytes = option(arguments, QStringLiteral("--download-mib"), 1) * kMiB;

    Figures figures;
    double curlSynced = 1e9;
    qint64 idleFloor = 0;
    for (int i = 0; i < runs; ++i) {
        auto idling = idleGap();
        idleFloor = std::max(idleFloor, co_await idling);

        const QString curlDir = dir + QStringLiteral("/curl-%1").arg(i);
        QDir().mkpath(curlDir);
        QStringList curlArguments;
        for (int id = 1; id <= kDocuments; ++id)
            curlArguments << QStringLiteral("-o") << curlDir + QStringLiteral("/%1_Akte.pdf").arg(id)
                          << baseUrl + QStringLiteral("/mobile/dokumente/%1/download").arg(id);
        ::sync(); // each side starts with nothing of the other left to write
        const Time curl = runCurl(curlArguments);
        figures.curl.keepBest(curl);
        // The client syncs every copy before it counts; curl leaves its
        // files to the kernel. What curl's files take to be on the disk too:
        QElapsedTimer syncing;
        syncing.start();
        const int folder = ::open(QFile::encodeName(curlDir).constData(), O_RDONLY | O_DIRECTORY);
        if (folder < 0 || ::syncfs(folder) != 0)
            fail("curl's folder could not be synced");
        ::close(folder);
        curlSynced = std::min(curlSynced, curl.wall + syncing.nsecsElapsed() / 1e9);
        QDir(curlDir).removeRecursively();
        ::sync();

        // A fresh store each run: every document is fetched.
        LocalStoreOptions options;
        options.dataDir = dir + QStringLiteral("/store-%1").arg(i);
        DocumentsScreenState screen;
        auto keep = measure(figures, [&]() -> QCoro::Task<void> {
            screen.setSession(new SignedInSession(baseUrl, kToken, options));
            // The flow's own task ends with the run. (Waiting for its progress
            // signal instead breaks once the signal comes twice in a turn:
            // QCoro 0.8 then resumes a waiter that is gone.)
            auto making = screen.offlineFolders()->makeAvailable(
                SafeFolder{5, QStringLiteral("Akten")}, false);
            co_await making;
        });
        co_await keep;
        const QStringList copies =
            QDir(options.dataDir + QStringLiteral("/aktenhort_offline")).entryList(QDir::Files);
        if (copies.size() != kDocuments)
            fail("not every document became an offline copy");
        QDir(options.dataDir).removeRecursively();
    }
    print(QStringLiteral("%1 documents of %2 MiB kept offline").arg(kDocuments).arg(fileBytes / kMiB),
          "offline folder", figures, fileBytes * kDocuments);
    std::printf("  curl with its files synced afterwards: %.3f s, ratio %.2f\n", curlSynced,
                figures.client.wall / curlSynced);
    std::printf("idle gap of the UI thread (machine floor): %lld ms\n", (long long)idleFloor);
}

} // namespace

int main(int argc, char **argv)
{
    return transferMain(argc, argv, 1, run);
}
