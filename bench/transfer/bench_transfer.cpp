// Transfers through ApiClient against a local sink server, next to curl doing
// the same transfer to the same server in the same run:
//
//   document upload   read a file, Base64, send    vs  curl --data-binary (same JSON body)
//   archive import    multipart form from the disk vs  curl -F
//   download          into an offline copy         vs  curl -o into the same folder
//                     and into memory              vs  curl -o /dev/null
//
//   bench_transfer [--upload-mib N] [--import-mib N] [--download-mib N] [--runs N]
//
// Prints the best wall-clock and CPU time of each side over the runs, the
// largest growth of the client's peak resident memory, and the longest gap
// between two ticks of a 2 ms timer on the UI thread while the transfer ran
// (how long the event loop was kept from its next turn).

#include "measure.h"

#include "api/api_client.h"
#include "storage/local_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace aktenhort;
using namespace bench;

namespace {

struct Setup {
    QString baseUrl;
    QString dir; // files and the store's data folder
    qint64 uploadBytes = 0;
    qint64 importBytes = 0;
    qint64 downloadBytes = 0;
    int runs = 3;
};

QCoro::Task<void> run(Setup setup)
{
    const QString uploadUrl = setup.baseUrl + QStringLiteral("/mobile/dokumente");
    const QString importUrl = setup.baseUrl + QStringLiteral("/mobile/dokumente/import-archiv");
    const QString downloadUrl = setup.baseUrl + QStringLiteral("/mobile/dokumente/1/download");
    const auto client = std::make_shared<ApiClient>(setup.baseUrl, kToken);

    // The document to upload, and the same JSON body for curl.
    const QString document = setup.dir + QStringLiteral("/document.pdf");
    const QString jsonBody = setup.dir + QStringLiteral("/body.json");
    writeDocument(document, setup.uploadBytes, jsonBody);
    // The archive: sparse, so making it costs nothing.
    const QString archive = setup.dir + QStringLiteral("/archive.zip");
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(setup.importBytes))
            fail("cannot make the archive");
    }
    LocalStoreOptions options;
    options.dataDir = setup.dir + QStringLiteral("/data");
    LocalStore store(options);
    SafeDocument record;
    record.id = 1;
    record.originalFilename = QStringLiteral("download.bin");
    auto findCopy = store.offlineFilePath(record);
    const QString copyPath = co_await findCopy;
    const QString curlCopy = QFileInfo(copyPath).absolutePath() + QStringLiteral("/curl.bin");

    Figures upload, import, toCopy, toMemory;
    double commitSeconds = 1e9; // of the offline copy: sync to the disk, rename
    qint64 idleFloor = 0;
    for (int i = 0; i < setup.runs; ++i) {
        auto idling = idleGap();
        const qint64 idle = co_await idling;
        idleFloor = std::max(idleFloor, idle);

        upload.curl.keepBest(runCurlPostingJson(jsonBody, uploadUrl));
        auto uploading = measure(upload, [&]() -> QCoro::Task<void> {
            QFile file(document);
            if (!file.open(QIODevice::ReadOnly))
                fail("cannot read the document");
            QByteArray bytes = file.readAll();
            auto sending = client->uploadDocument(std::move(bytes), QStringLiteral("document.pdf"),
                                                  QStringLiteral("all"), std::nullopt, std::nullopt,
                                                  std::nullopt, {});
            co_await sending;
        });
        co_await uploading;

        import.curl.keepBest(
            runCurl({QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-F"),
                     QStringLiteral("archive_file=@") + archive, importUrl}));
        auto importing = measure(import, [&]() -> QCoro::Task<void> {
            auto sending =
                client->importArchive(QStringLiteral("archive.zip"), archive, std::nullopt);
            const ArchiveImportResult result = co_await sending;
            if (result.imported != u"1")
                fail("unexpected import answer");
        });
        co_await importing;

        toCopy.curl.keepBest(runCurl({QStringLiteral("-o"), curlCopy, downloadUrl}));
        auto copying = measure(toCopy, [&]() -> QCoro::Task<void> {
            auto begin = store.beginOfflineCopy(record);
            const std::shared_ptr<OfflineCopy> copy = co_await begin;
            auto receiving = client->downloadDocumentTo(1, std::nullopt, copy);
            co_await receiving;
            QElapsedTimer committing;
            committing.start();
            auto commit = copy->commit();
            co_await commit;
            commitSeconds = std::min(commitSeconds, committing.nsecsElapsed() / 1e9);
        });
        co_await copying;
        if (QFileInfo(copyPath).size() != setup.downloadBytes ||
            QFileInfo(curlCopy).size() != setup.downloadBytes)
            fail("a copy has the wrong size");
        QFile::remove(copyPath);
        QFile::remove(curlCopy);

        toMemory.curl.keepBest(
            runCurl({QStringLiteral("-o"), QStringLiteral("/dev/null"), downloadUrl}));
        QByteArray bytes; // dropped after the measurement
        auto receiving = measure(toMemory, [&]() -> QCoro::Task<void> {
            auto receiving = client->downloadDocument(1, std::nullopt);
            bytes = co_await receiving;
        });
        co_await receiving;
        if (bytes.size() != setup.downloadBytes)
            fail("the download has the wrong size");
    }

    double load[1] = {0};
    getloadavg(load, 1);
    std::printf("best of %d runs (memory and gaps: the largest), loopback, load average %.1f on "
                "%d cores\n",
                setup.runs, load[0], QThread::idealThreadCount());
    std::printf("longest gap of the 2 ms timer with the UI thread idle: %lld ms\n",
                (long long)idleFloor);
    print(QStringLiteral("uploadDocument %1 MiB (read, Base64, send) vs curl --data-binary")
              .arg(setup.uploadBytes / kMiB),
          "ApiClient", upload, setup.uploadBytes);
    print(QStringLiteral("importArchive %1 MiB vs curl -F").arg(setup.importBytes / kMiB),
          "ApiClient", import, setup.importBytes);
    print(QStringLiteral("downloadDocumentTo an offline copy, %1 MiB vs curl -o into the same "
                         "folder")
              .arg(setup.downloadBytes / kMiB),
          "ApiClient", toCopy, setup.downloadBytes);
    std::printf("  of which the commit (sync to the disk, rename): best %.3f s\n", commitSeconds);
    print(QStringLiteral("downloadDocument into memory, %1 MiB vs curl -o /dev/null")
              .arg(setup.downloadBytes / kMiB),
          "ApiClient", toMemory, setup.downloadBytes);
    std::printf("targets: ratio <= 1.25; growth <= 3 x the file (upload), < 32 MiB (import, "
                "offline copy); gaps <= 50 ms\n");
}

} // namespace

int main(int argc, char **argv)
{
    return transferMain(argc, argv, 100, [](QStringList args, QString baseUrl, QString dir) {
        Setup setup;
        setup.baseUrl = baseUrl;
        setup.dir = dir;
        setup.uploadBytes = option(args, QStringLiteral("--upload-mib"), 20) * kMiB;
        setup.importBytes = option(args, QStringLiteral("--import-mib"), 1024) * kMiB;
        setup.downloadBytes = option(args, QStringLiteral("--download-mib"), 100) * kMiB;
        setup.runs = int(option(args, QStringLiteral("--runs"), 3));
        return run(setup);
    });
}
