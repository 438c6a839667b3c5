// aktenhort-demo-server: a local peer for the client's "/mobile/" interface
// with sample content, for trying the product and for end-to-end tests.
#include "auth_service.h"
#include "console.h"
#include "demo_server.h"
#include "faults.h"
#include "operator_console.h"
#include "options.h"
#include "seed.h"
#include "store.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

namespace {

// Reads commands from stdin while it is a live input; a closed or absent
// stdin (the server running in the background) just ends this reader. A
// terminal is read only while the server is its foreground job: reading it
// from the background would stop the process.
void readCommands(std::atomic<bool> &stopping, const std::function<bool(const std::string &)> &run)
{
    std::string pending;
    char buffer[512];
    while (!stopping) {
        if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) != getpgrp()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, 200);
        if (ready < 0 || (ready > 0 && !(input.revents & POLLIN)))
            return;
        if (ready == 0)
            continue;
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            return;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!run(line))
                return;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    using namespace demo;
    CommandLine options;
    try {
        options = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument &error) {
        std::cerr << error.what() << "\n\n" << usage();
        return 2;
    }
    if (options.help) {
        std::cout << usage();
        return 0;
    }

    // SIGINT and SIGTERM are taken by one thread with sigwait, so stopping
    // runs as ordinary code instead of inside a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        Store store(options.server.dataFolder);
        seedIfEmpty(store);
        Console console(options.server.logRequests);
        FaultSwitch faults;
        faults.setProxyFailure(options.proxyFailure);
        faults.setDelay(options.delayMs);
        AuthService auth(store, console);
        DemoServer server(options.server, store, auth, console, faults);
        const int port = server.bind();
        console.line("PORT=" + std::to_string(port));
        console.lines(startupInfo(store, auth, faults, server.baseUrl()));

        std::atomic<bool> stopping{false};
        std::thread signalWaiter([&] {
            int received = 0;
            sigwait(&stopSignals, &received);
            if (!stopping)
                console.line("Demo-Server wird beendet.");
            // A stop before the server listens does nothing, so it is
            // repeated until run() has returned.
            while (!stopping) {
                server.stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        std::thread commandReader([&] {
            readCommands(stopping, [&](const std::string &line) {
                if (runConsoleCommand(line, store, auth, faults, console, server.baseUrl()))
                    return true;
                console.line("Demo-Server wird beendet.");
                server.stop();
                return false;
            });
        });

        server.run();
        stopping = true;
        pthread_kill(signalWaiter.native_handle(), SIGTERM); // wakes it if still waiting
        signalWaiter.join();
        commandReader.join();
    } catch (const std::exception &error) {
        std::cerr << "Demo-Server: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
