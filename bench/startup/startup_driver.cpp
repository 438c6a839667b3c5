// Starts the product's start-up program and the one-label baseline in turns
// and reports, for each, the median time from process start to its first
// frame showing the sign-in screen (resp. the label), and their ratio.
// Usage (on a display, e.g. under xvfb-run): aktenhort_bench_startup [runs]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Run {
    double wallMs;  // from spawning the program to the time stamp it prints
    double cpuMs;   // user and system time the program used up to then
};

std::optional<Run> runOnce(const std::string &program)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
    pid_t pid = 0;
    const long long start = monotonicNs();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        return std::nullopt;
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return Run{double(std::atoll(text.c_str()) - start) / 1e6, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 21);
    const QString dir = QCoreApplication::applicationDirPath();
    const std::string product = QDir(dir).filePath(QStringLiteral("bench_startup_app")).toStdString();
    const std::string baseline = QDir(dir).filePath(QStringLiteral("bench_startup_baseline")).toStdString();

    // A private home, so that the product finds no stored sign-in and
    // leaves no trace of the runs; it stays for all runs like a real one.
    QTemporaryDir home;
    for (const char *sub : {"home", "data", "config", "cache", "runtime"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("HOME", qPrintable(home.filePath(QStringLiteral("home"))), 1);
    setenv("XDG_DATA_HOME", qPrintable(home.filePath(QStringLiteral("data"))), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(home.filePath(QStringLiteral("config"))), 1);
    setenv("XDG_CACHE_HOME", qPrintable(home.filePath(QStringLiteral("cache"))), 1);
    setenv("XDG_RUNTIME_DIR", qPrintable(home.filePath(QStringLiteral("runtime"))), 1);

    // Two rounds to warm the file cache and create the preference database.
    for (int i = 0; i < 2; ++i) {
        if (!runOnce(product) || !runOnce(baseline)) {
            std::fprintf(stderr, "a start-up program failed (is there a display?)\n");
            return 1;
        }
    }

    std::vector<double> productTimes, productCpu;
    std::vector<double> baselineTimes, baselineCpu;
    for (int i = 0; i < runs; ++i) {
        // Alternate the order so that neither always runs on a cooler machine.
        const bool productFirst = i % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool isProduct = (k == 0) == productFirst;
            const auto run = runOnce(isProduct ? product : baseline);
            if (!run) {
                std::fprintf(stderr, "a start-up program failed\n");
                return 1;
            }
            (isProduct ? productTimes : baselineTimes).push_back(run->wallMs);
            (isProduct ? productCpu : baselineCpu).push_back(run->cpuMs);
        }
    }

    const double productMs = median(productTimes);
    const double baselineMs = median(baselineTimes);
    std::printf("runs: %d each\n", runs);
    std::printf("sign-in screen, first frame:   median %.1f ms (min %.1f, max %.1f)\n", productMs,
                *std::min_element(productTimes.begin(), productTimes.end()),
                *std::max_element(productTimes.begin(), productTimes.end()));
    std::printf("one-label window, first frame: median %.1f ms (min %.1f, max %.1f)\n", baselineMs,
                *std::min_element(baselineTimes.begin(), baselineTimes.end()),
                *std::max_element(baselineTimes.begin(), baselineTimes.end()));
    std::printf("ratio: %.2f (target: at most 1.30)\n", productMs / baselineMs);
    // CPU time varies less than wall time on a busy machine; shown for insight.
    std::printf("CPU time used (median): sign-in screen %.1f ms, one-label window %.1f ms, ratio %.2f\n",
                median(productCpu), median(baselineCpu), median(productCpu) / median(baselineCpu));
    return 0;
}
