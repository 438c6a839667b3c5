// Starts the product's start-up program and the one-label baseline in turns
// and reports, for each, the median time from process start to its first
// frame showing what it is there for, and the ratios to the baseline:
//
//   one-label window               the baseline's label
//   one-label window (control)     the baseline again: the spread between
//                                  two equal programs in the same run
//   sign-in screen                 no stored sign-in
//   cached listing, no server      stored sign-in, its server refuses the
//                                  connection: the root listing's cards from
//                                  the local cache
//   listing from a local server    stored sign-in, a local server that answers
//                                  at once with the same root listing
//
// The stored sign-in is written as the product writes it: the token into the
// keyring (run on a session bus with a keyring, see scripts/with-keyring),
// the rest and the cached root listing (20 folders, 180 documents) into the
// preference database. Without a keyring only the first two are measured.
//
// With --other, a second build of the start-up program (bench_startup_app of
// another revision, say) runs the same rows in the same rounds, so that two
// revisions are compared under the same conditions.
// Usage (on a display, e.g. under xvfb-run):
//   aktenhort_bench_startup [runs] [--other path/to/bench_startup_app]

#include "first_frame.h"
#include "listing_data.h"
#include "listing_server.h"

#include "storage/local_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace aktenhort;

namespace {

struct Run {
    double wallMs; // from spawning the program to the time stamp it prints
    double cpuMs;  // user and system time the program used up to then
    // The steps the program printed before, from spawning it.
    std::vector<std::pair<std::string, double>> steps;
};

// A private home, so that the product finds only what the benchmark put
// there and leaves no trace of the runs; it stays for all runs like a real one.
class Home {
public:
    Home()
    {
        for (const char *sub : {"home", "data", "config", "cache", "runtime"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        const std::pair<const char *, const char *> places[] = {{"HOME", "home"},
                                                                {"XDG_DATA_HOME", "data"},
                                                                {"XDG_CONFIG_HOME", "config"},
                                                                {"XDG_CACHE_HOME", "cache"},
                                                                {"XDG_RUNTIME_DIR", "runtime"}};
        for (char **variable = environ; *variable; ++variable) {
            const bool replaced = std::any_of(std::begin(places), std::end(places), [&](auto &p) {
                const size_t n = std::strlen(p.first);
                return std::strncmp(*variable, p.first, n) == 0 && (*variable)[n] == '=';
            });
            if (!replaced)
                m_environment.emplace_back(*variable);
        }
        for (const auto &[name, sub] : places)
            m_environment.push_back(std::string(name) + '=' +
                                    m_dir.filePath(QString::fromLatin1(sub)).toStdString());
    }

    // Where the product keeps its data in this home (the application's data
    // folder under XDG_DATA_HOME, organisation and application "Aktenhort").
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data/Aktenhort/Aktenhort")); }

    std::vector<char *> environment()
    {
        std::vector<char *> list;
        for (std::string &variable : m_environment)
            list.push_back(variable.data());
        list.push_back(nullptr);
        return list;
    }

private:
    QTemporaryDir m_dir;
    std::vector<std::string> m_environment;
};

std::optional<Run> runOnce(const std::string &program, const char *argument, Home &home)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char *> argv = {const_cast<char *>(program.c_str())};
    if (argument)
        argv.push_back(const_cast<char *>(argument));
    argv.push_back(nullptr);
    std::vector<char *> environment = home.environment();
    pid_t pid = 0;
    const long long start = bench::monotonicNs();
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment.data());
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
    const auto ms = [](const timeval &t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    // "step ns" lines, then the frame's "ns".
    Run run{0, ms(usage.ru_utime) + ms(usage.ru_stime), {}};
    size_t begin = 0;
    for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        const std::string line = text.substr(begin, end - begin);
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            run.wallMs = double(std::atoll(line.c_str()) - start) / 1e6;
        else
            run.steps.emplace_back(line.substr(0, space),
                                   double(std::atoll(line.c_str() + space + 1) - start) / 1e6);
    }
    if (run.wallMs <= 0)
        return std::nullopt;
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A stored sign-in for baseUrl and the cached root listing, as the product
// keeps them; false when the keyring cannot be reached.
bool storeSignIn(const Home &home, const QString &baseUrl, const FolderListing &root)
{
    LocalStoreOptions options;
    options.dataDir = home.dataDir();
    options.keyringWait = std::chrono::milliseconds(2000);
    LocalStore store(options);
    try {
        QCoro::waitFor(store.saveSession(baseUrl, QStringLiteral("bench-token"),
                                         jsonText(Json{{"id", 1}, {"name", "Anna Weiß"}})));
        QCoro::waitFor(store.cacheFolderContents(std::nullopt, root.folders, root.docs));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "no stored sign-in: %s\n", e.what());
        return false;
    }
    return true;
}

// Run as `aktenhort_bench_startup --read-sign-in`: reads the stored sign-in
// as the start-up gate does, in a fresh process without a window, and
// prints when the read began and ended, the way the start-up programs do.
int readSignIn(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Aktenhort"));
    QCoreApplication::setOrganizationName(QStringLiteral("Aktenhort"));
    bench::step("read-start");
    const std::optional<Session> session = QCoro::waitFor(LocalStore().loadSession());
    std::printf("%lld\n", bench::monotonicNs());
    return session ? 0 : 1;
}

struct Program {
    const char *label;
    std::string path;
    const char *argument;
    Home *home;
    std::vector<double> wall = {};
    std::vector<double> cpu = {};
    std::vector<std::pair<std::string, std::vector<double>>> steps = {}; // in the order printed
    void add(const Run &run)
    {
        wall.push_back(run.wallMs);
        cpu.push_back(run.cpuMs);
        for (const auto &[name, at] : run.steps) {
            auto it = std::find_if(steps.begin(), steps.end(),
                                   [&, &name = name](auto &s) { return s.first == name; });
            if (it == steps.end())
                it = steps.insert(steps.end(), {name, {}});
            it->second.push_back(at);
        }
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--read-sign-in") == 0)
        return readSignIn(argc, argv);
    QCoreApplication app(argc, argv);
    int runs = 21;
    std::string other;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--other") == 0 && i + 1 < argc)
            other = argv[++i];
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    const QString dir = QCoreApplication::applicationDirPath();
    const std::string product =
        QDir(dir).filePath(QStringLiteral("bench_startup_app")).toStdString();
    const std::string baseline =
        QDir(dir).filePath(QStringLiteral("bench_startup_baseline")).toStdString();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    const Json rootData = bench::listingData(20, 180);
    const FolderListing root = FolderListing::fromJson(rootData);
    bench::ListingServer server;
    server.setListing(std::nullopt, rootData);
    bench::ListingServer gone; // its port stays closed
    gone.setRefusing(true);

    Home plain, offline, online;
    std::vector<Program> programs = {
        {"one-label window", baseline, nullptr, &plain},
        // The same program once more: its ratio shows how far two equal
        // programs drift apart in this run.
        {"one-label window (control)", baseline, nullptr, &plain},
        {"sign-in screen", product, "loginScreen", &plain},
    };
    if (!other.empty())
        programs.push_back({"sign-in screen (other)", other, "loginScreen", &plain});
    if (storeSignIn(offline, gone.baseUrl(), root) && storeSignIn(online, server.baseUrl(), root)) {
        programs.push_back({"cached listing, no server", product, "card", &offline});
        programs.push_back({"listing from a local server", product, "card", &online});
        if (!other.empty()) {
            programs.push_back({"cached listing (other)", other, "card", &offline});
            programs.push_back({"local server (other)", other, "card", &online});
        }
        // Not a window: the stored sign-in's read on its own, for comparison.
        programs.push_back({"(stored sign-in read alone)", self, "--read-sign-in", &offline});
    }

    // Two rounds to warm the file cache and create the preference databases.
    for (int i = 0; i < 2; ++i) {
        for (Program &p : programs) {
            if (!runOnce(p.path, p.argument, *p.home)) {
                std::fprintf(stderr, "%s: the start-up program failed (is there a display?)\n",
                             p.label);
                return 1;
            }
        }
    }

    // A new order each round: a program that starts while the one before
    // is still being torn down (the X server freeing its window, the bus
    // dropping its names) is slower, and with a fixed cycle the same program
    // would always follow the same one; a rotation keeps the cycle. A pause
    // lets the machine settle, as it has before a start by hand.
    std::mt19937 shuffle(20261218);
    std::vector<size_t> order(programs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    for (int i = 0; i < runs; ++i) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (size_t k : order) {
            Program &p = programs[k];
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            const auto run = runOnce(p.path, p.argument, *p.home);
            if (!run) {
                std::fprintf(stderr, "%s: the start-up program failed\n", p.label);
                return 1;
            }
            p.add(*run);
        }
    }

    std::printf("runs: %d each, process start to the first frame that shows it\n", runs);
    const double baselineMs = median(programs[0].wall);
    const double baselineCpu = median(programs[0].cpu);
    for (const Program &p : programs) {
        std::printf("  %-28s median %6.1f ms (min %6.1f, max %6.1f)  ratio %.2f   CPU median "
                    "%6.1f ms, ratio %.2f\n",
                    p.label, median(p.wall), *std::min_element(p.wall.begin(), p.wall.end()),
                    *std::max_element(p.wall.begin(), p.wall.end()), median(p.wall) / baselineMs,
                    median(p.cpu), median(p.cpu) / baselineCpu);
        std::string steps;
        for (const auto &[name, at] : p.steps) {
            char text[64];
            std::snprintf(text, sizeof text, "%s%s %.1f", steps.empty() ? "" : ", ", name.c_str(),
                          median(at));
            steps += text;
        }
        if (!steps.empty())
            std::printf("    steps reached (medians, ms): %s\n", steps.c_str());
    }
    std::printf("targets: sign-in screen at most 1.2 x, cached listing at most 1.5 x the "
                "one-label window\n");
    return 0;
}
