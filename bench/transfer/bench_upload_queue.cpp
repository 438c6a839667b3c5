// Uploads through the session's UploadQueue (what the main screen's upload
// flows hand their files to) against the local sink server, next to curl
// posting the same JSON body to the same server:
//
//   one document    of N MiB              vs  curl --data-binary (same body)
//   ten documents   of N MiB, in one go   vs  curl ten times in a row
//
//   bench_upload_queue [--upload-mib N] [--runs N]
//
// Prints the best wall-clock and CPU time of each side over the runs, the
// largest growth of the client's peak resident memory, and the longest gap
// between two ticks of a 2 ms timer on the UI thread while the uploads ran.

#include "measure.h"

#include "api/api_client.h"
#include "session/upload_queue.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace aktenhort;
using namespace bench;

namespace {

constexpr int kFiles = 10;

QCoro::Task<void> run(QString baseUrl, QString dir, qint64 fileBytes, int runs)
{
    const QString uploadUrl = baseUrl + QStringLiteral("/mobile/dokumente");
    // As a session makes it: one client with the token, one queue.
    const auto client = std::make_shared<ApiClient>(baseUrl, kToken);
    UploadQueue queue(client);

    QList<LocalFile> files;
    const QString jsonBody = dir + QStringLiteral("/body.json");
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("Scan_%1.pdf").arg(i + 1, 2, 10, QLatin1Char('0'));
        const QString path = dir + u'/' + name;
        if (i == 0)
            writeDocument(path, fileBytes, jsonBody);
        else if (!QFile::copy(files.first().path, path))
            fail("cannot copy the document");
        files.append({path, name, fileBytes});
    }
    const UploadOptions options(QStringLiteral("all"), QString(), QString(), {});
    const auto upload = [&](QList<LocalFile> chosen) -> QCoro::Task<void> {
        auto uploading = queue.uploadDocuments(chosen, options, std::nullopt);
        const DocumentUploadOutcome outcome = co_await uploading;
        if (outcome.uploaded != chosen.size())
            fail("an upload failed");
    };

    Figures one, ten;
    qint64 idleFloor = 0;
    for (int i = 0; i < runs; ++i) {
        auto idling = idleGap();
        idleFloor = std::max(idleFloor, co_await idling);

        one.curl.keepBest(runCurlPostingJson(jsonBody, uploadUrl));
        auto single = measure(one, [&] { return upload({files.first()}); });
        co_await single;

        Time curlTen{0, 0};
        for (int k = 0; k < kFiles; ++k) {
            const Time each = runCurlPostingJson(jsonBody, uploadUrl);
            curlTen.wall += each.wall;
            curlTen.cpu += each.cpu;
        }
        ten.curl.keepBest(curlTen);
        auto all = measure(ten, [&] { return upload(files); });
        co_await all;
    }

    double load[1] = {0};
    getloadavg(load, 1);
    std::printf("best of %d runs (memory and gaps: the largest), loopback, load average %.1f on "
                "%d cores\n",
                runs, load[0], QThread::idealThreadCount());
    std::printf("longest gap of the 2 ms timer with the UI thread idle: %lld ms\n",
                (long long)idleFloor);
    print(QStringLiteral("UploadQueue::uploadDocuments, one document of %1 MiB vs curl "
                         "--data-binary")
              .arg(fileBytes / kMiB),
          "queue", one, fileBytes);
    print(QStringLiteral("UploadQueue::uploadDocuments, %1 documents of %2 MiB in one go vs curl "
                         "%1 times in a row")
              .arg(kFiles)
              .arg(fileBytes / kMiB),
          "queue", ten, fileBytes);
    std::printf("targets: one document: ratio <= 1.25, growth <= 3 x the file; ten documents: "
                "growth <= 3 x one file, gaps <= 50 ms\n");
}

} // namespace

int main(int argc, char **argv)
{
    return transferMain(argc, argv, 0, [](QStringList args, QString baseUrl, QString dir) {
        return run(baseUrl, dir, option(args, QStringLiteral("--upload-mib"), 20) * kMiB,
                   int(option(args, QStringLiteral("--runs"), 3)));
    });
}
