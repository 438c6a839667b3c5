#pragma once

// What the transfer benchmarks measure and how: wall and CPU time next to
// curl, growth of the peak resident memory, and the longest gap between two
// turns of the UI thread's event loop; and the sink server they send to.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>

namespace bench {

constexpr qint64 kMiB = 1024 * 1024;
extern const QString kToken;

[[noreturn]] void fail(const char *what);

// Best wall-clock and CPU time over the runs, in seconds.
struct Time {
    double wall = 1e9;
    double cpu = 1e9;
    void keepBest(double w, double c);
    void keepBest(const Time &other) { keepBest(other.wall, other.cpu); }
};

// curl with the bearer token and the arguments, run to its end.
Time runCurl(const QStringList &arguments);
// curl posting the JSON file at jsonPath to url, as the client does.
Time runCurlPostingJson(const QString &jsonPath, const QString &url);

// The longest gap between two ticks of a 2 ms timer on this thread, and how
// much of it the thread itself ran (the rest it waited: for the CPU, or
// blocked).
class GapMeter {
public:
    GapMeter();
    qint64 longestMs();
    double longestRanMs() const { return m_longestRanMs; }
    // Within the longest gap: how long the thread was ready to run but
    // waited for a CPU (the scheduler's run delay).
    double longestQueuedMs() const { return m_longestQueuedMs; }

private:
    void tick();
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_threadMsAtTick = 0;
    double m_queuedMsAtTick = 0;
    qint64 m_longest = 0;
    double m_longestRanMs = 0;
    double m_longestQueuedMs = 0;
};

// The longest gap of the 2 ms timer while the UI thread has nothing to do:
// what the machine's scheduling adds to every gap.
QCoro::Task<qint64> idleGap();

struct Figures {
    Time curl;
    Time client;
    qint64 peakGrowthKiB = 0;
    qint64 longestGapMs = 0;
    double longestGapRanMs = 0;    // of the longest gap, the UI thread's own time
    double longestGapQueuedMs = 0; // … and the time it waited for a CPU
};

// Runs the client's side of one transfer and keeps its figures (the best
// times, the largest growth and gap).
QCoro::Task<void> measure(Figures &figures, std::function<QCoro::Task<void>()> transfer);

// Prints the figures; `client` names what was measured against curl.
void print(const QString &what, const char *client, const Figures &figures, qint64 fileBytes);

// A file of `bytes` random bytes at `path`, and at jsonPath the JSON body an
// upload of it sends (name, Base64 data, visibility "all").
void writeDocument(const QString &path, qint64 bytes, const QString &jsonPath);

// The number after `name` among the program's arguments, or fallback.
qint64 option(const QStringList &arguments, const QString &name, qint64 fallback);

// The whole main() of a transfer benchmark. Run as `program --sink`, it is
// the sink server (see sink_server.h); otherwise it starts that server as a
// child serving downloads of `--download-mib` (default downloadMiB) MiB, runs
// `work` in the event loop with the arguments, the server's base URL and a
// temporary folder, and stops the server. 0 when the work completed.
using TransferWork =
    std::function<QCoro::Task<void>(QStringList arguments, QString baseUrl, QString dir)>;
int transferMain(int argc, char **argv, qint64 downloadMiB, TransferWork work);

} // namespace bench
