// Archive import and document download through ApiClient against a local
// sink server, next to curl doing the same transfer to the same server.
//
//   bench_transfer [--import-mib N] [--download-mib N] [--runs N]
//
// Prints the best wall-clock time of each side, their ratio, and the growth
// of the client's peak resident memory during the import.

#include "api_client.h"
#include "sink_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace aktenhort;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// A field of /proc/self/status in KiB.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets the peak resident size back to the current one.
void resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// User plus system time of this process (who = RUSAGE_SELF) or of its
// waited-for children (RUSAGE_CHILDREN), in seconds.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Time {
    double wall = 1e9;
    double cpu = 1e9;
    void keepBest(double w, double c)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

Time runCurl(const QStringList &arguments)
{
    QProcess curl;
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForFinished(-1) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        std::exit(1);
    }
    return {timer.nsecsElapsed() / 1e9, cpuSeconds(RUSAGE_CHILDREN) - cpuBefore};
}

struct Figures {
    Time curl;
    Time client;
    qint64 peakGrowthKiB = 0;
};

void print(const char *what, const Figures &f)
{
    std::printf("%-30s wall: curl %7.3f s  ApiClient %7.3f s  ratio %5.2f\n", what, f.curl.wall,
                f.client.wall, f.client.wall / f.curl.wall);
    std::printf("%-30s cpu:  curl %7.3f s  ApiClient %7.3f s  ratio %5.2f\n", "", f.curl.cpu,
                f.client.cpu, f.client.cpu / f.curl.cpu);
}

QCoro::Task<void> run(QString baseUrl, QString archive, int runs, qint64 importBytes,
                      qint64 downloadBytes, int *exitCode)
{
    const QString importUrl = baseUrl + QStringLiteral("/mobile/dokumente/import-archiv");
    const QString downloadUrl = baseUrl + QStringLiteral("/mobile/dokumente/1/download");
    ApiClient client(baseUrl, QStringLiteral("bench-token"));

    Figures import;
    for (int i = 0; i < runs; ++i) {
        const Time curl =
            runCurl({QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                     QStringLiteral("-H"), QStringLiteral("Authorization: Bearer bench-token"),
                     QStringLiteral("-F"), QStringLiteral("archive_file=@") + archive, importUrl});
        import.curl.keepBest(curl.wall, curl.cpu);

        resetPeak();
        const qint64 before = statusKiB("VmRSS");
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        const Json result =
            co_await client.importArchive(QStringLiteral("bench.zip"), archive, std::nullopt);
        import.client.keepBest(timer.nsecsElapsed() / 1e9, cpuSeconds(RUSAGE_SELF) - cpuBefore);
        import.peakGrowthKiB = std::max(import.peakGrowthKiB, statusKiB("VmHWM") - before);
        if (result.value("imported", 0) != 1) {
            std::fprintf(stderr, "unexpected import answer\n");
            *exitCode = 1;
        }
    }

    Figures download;
    for (int i = 0; i < runs; ++i) {
        const Time curl =
            runCurl({QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                     QStringLiteral("-H"), QStringLiteral("Authorization: Bearer bench-token"),
                     downloadUrl});
        download.curl.keepBest(curl.wall, curl.cpu);
        resetPeak();
        const qint64 before = statusKiB("VmRSS");
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        const QByteArray bytes = co_await client.downloadDocument(1, std::nullopt);
        download.client.keepBest(timer.nsecsElapsed() / 1e9, cpuSeconds(RUSAGE_SELF) - cpuBefore);
        download.peakGrowthKiB = std::max(download.peakGrowthKiB, statusKiB("VmHWM") - before);
        if (bytes.size() != downloadBytes) {
            std::fprintf(stderr, "download returned %lld bytes\n", (long long)bytes.size());
            *exitCode = 1;
        }
    }

    double load[1] = {0};
    getloadavg(load, 1);
    std::printf("best of %d runs, loopback, load average %.1f on %d cores\n", runs, load[0],
                QThread::idealThreadCount());
    print(qPrintable(QStringLiteral("importArchive %1 MiB").arg(importBytes / kMiB)), import);
    std::printf("%-30s peak resident growth %.1f MiB (target < 32 MiB)\n", "",
                import.peakGrowthKiB / 1024.0);
    print(qPrintable(QStringLiteral("downloadDocument %1 MiB").arg(downloadBytes / kMiB)),
          download);
    std::printf("%-30s peak resident growth %.1f MiB (the body itself is %lld MiB)\n", "",
                download.peakGrowthKiB / 1024.0, (long long)(downloadBytes / kMiB));
    std::printf("targets: ratio <= 1.25 for both\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const auto option = [&](const QString &name, qint64 fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toLongLong() : fallback;
    };
    if (args.contains(QStringLiteral("--sink")))
        return runSinkServer(option(QStringLiteral("--download-bytes"), 100 * kMiB));

    const qint64 importBytes = option(QStringLiteral("--import-mib"), 1024) * kMiB;
    const qint64 downloadBytes = option(QStringLiteral("--download-mib"), 100) * kMiB;
    const int runs = int(option(QStringLiteral("--runs"), 3));

    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("bench.zip"));
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(importBytes)) { // sparse
        std::fprintf(stderr, "cannot create %s\n", qPrintable(archive));
        return 1;
    }
    file.close();

    QProcess sink;
    sink.start(app.applicationFilePath(),
               {QStringLiteral("--sink"), QStringLiteral("--download-bytes"),
                QString::number(downloadBytes)});
    if (!sink.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the sink server did not start\n");
        return 1;
    }
    const QString baseUrl =
        QStringLiteral("http://127.0.0.1:%1").arg(sink.readLine().trimmed().toInt());

    int exitCode = 0;
    bool done = false;
    auto task = [&]() -> QCoro::Task<void> {
        try {
            co_await run(baseUrl, archive, runs, importBytes, downloadBytes, &exitCode);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
            exitCode = 1;
        }
        done = true;
        QCoreApplication::quit();
    };
    QTimer::singleShot(0, [&] { task(); });
    app.exec();

    sink.kill();
    sink.waitForFinished();
    return done ? exitCode : 1;
}
