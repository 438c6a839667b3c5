#pragma once

#include <QString>

#include <chrono>

namespace aktenhort {

// Where a LocalStore keeps its data. The defaults are the product's; tests
// and benchmarks point a store at a folder and a keyring entry of their own.
struct LocalStoreOptions {
    QString dataDir;        // empty: storage::appDataDir() at each operation
    QString keyringService; // empty: "Aktenhort"
    // How long loadSession keeps trying a keyring that does not answer yet
    // (its service may still be starting with the desktop session).
    std::chrono::milliseconds keyringWait{10000};
};

} // namespace aktenhort
