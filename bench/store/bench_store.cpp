// Prints how long caching and loading one folder listing (20 folders, 180
// documents) takes through LocalStore when the store is empty and when 10,000
// other folders are already cached, next to a QSettings INI file doing the
// same (what a plain settings file would give).

#include "storage/local_store.h"
#include "api/records.h"
#include "storage/preference_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

using namespace aktenhort;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kOtherFolders = 10000;
constexpr int kEntriesPerOtherFolder = 20;
// Lies outside 1 to kOtherFolders, the ids the fill functions use, so the measured listing is one
// more entry and replaces none of theirs.
constexpr qint64 kFolderId = 900000;

SafeDocument makeDocument(qint64 id, int i)
{
    static const char *stems[] = {"Mietvertrag_Büro",  "Rechnung_März",  "Protokoll_Sitzung",
                                  "Gehaltsabrechnung", "Steuerbescheid", "Übergabeprotokoll"};
    static const char *types[][2] = {{"pdf", "application/pdf"},
                                     {"jpg", "image/jpeg"},
                                     {"docx", "application/vnd.openxmlformats-officedocument."
                                              "wordprocessingml.document"}};
    SafeDocument d;
    d.id = id;
    d.originalFilename = QStringLiteral("%1_%2.%3")
                             .arg(QString::fromUtf8(stems[i % 6]))
                             .arg(2020 + i % 5)
                             .arg(QString::fromUtf8(types[i % 3][0]));
    d.fileSize = 10000 + i * 7919;
    d.mimeType = QString::fromUtf8(types[i % 3][1]);
    if (i % 4 == 0)
        d.description = QStringLiteral("Zur Vorlage beim Steuerberater, Frist beachten");
    // The month stays in 1 to 12 and the day in 1 to 28, so the date exists in each month: i = 30
    // gives 3 July 2024.
    d.createdAt = {QDateTime(QDate(2024, 1 + i % 12, 1 + i % 28), QTime(9, 30, 15, 250), Qt::UTC),
                   0};
    d.folderId = kFolderId;
    d.visibility = i % 7 == 0 ? QStringLiteral("selected") : QStringLiteral("all");
    d.hasPassword = i % 11 == 0;
    return d;
}

struct Listing {
    QList<SafeFolder> folders;
    QList<SafeDocument> documents;
};

// Ids are seed * 1000 + i, so listings of different seeds share no id as long as each list has at
// most 1000 entries. Seed 5000 with 18 documents gives 5000000 to 5000017.
Listing makeListing(int folders, int documents, qint64 seed)
{
    Listing listing;
    for (int i = 0; i < folders; ++i)
        listing.folders.append({seed * 1000 + i, QStringLiteral("Verträge %1").arg(i)});
    for (int i = 0; i < documents; ++i)
        listing.documents.append(makeDocument(seed * 1000 + i, i));
    return listing;
}

// The text a listing is cached as (the same form LocalStore writes).
QString listingText(const Listing &listing)
{
    Json ordner = Json::array();
    for (const SafeFolder &f : listing.folders)
        ordner.push_back(f.toJson());
    Json dokumente = Json::array();
    for (const SafeDocument &d : listing.documents)
        dokumente.push_back(d.toCacheJson());
    Json object = Json::object();
    object["ordner"] = std::move(ordner);
    object["dokumente"] = std::move(dokumente);
    return QString::fromStdString(object.dump());
}

// Turns the text of listingText back into records through the same two keys, so that a QSettings
// load ends with records and not just with text. Text that does not parse, or lacks one of the
// lists, throws, which main reports as a failure.
CachedListing decode(const QString &text)
{
    const Json object = Json::parse(text.toStdString());
    CachedListing result;
    for (const Json &f : object.at("ordner"))
        result.folders.append(SafeFolder::fromJson(f));
    for (const Json &d : object.at("dokumente"))
        result.docs.append(SafeDocument::fromCacheJson(d));
    return result;
}

// Awaits the task, drops its value and leaves the outcome in done and error. Both are references
// into runToEnd's frame and stay valid because runToEnd does not return before done is set.
template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> &task, QEventLoop &loop, bool &done,
                         std::exception_ptr &error)
{
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    // Set before quit(), which does nothing to a loop that is not running yet: after a task that
    // finished at once, the flag alone tells runToEnd not to wait.
    done = true;
    loop.quit();
}

// Lets plain code wait for a coroutine by running a local event loop until settle reports the end.
// An exception from the task is thrown again here, to the caller.
template <typename T> void runToEnd(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    // A QCoro task starts running when it is called, so it may already be done here; entering the
    // loop then would wait for a quit() that has passed.
    auto settling = settle(task, loop, done, error);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

// Median of `rounds` timed runs, in milliseconds.
double medianMs(int rounds, const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // The middle of an odd count: 41 rounds give index 20, 5 rounds index 2. At least one round is
    // needed, or there is no element to return.
    return times[times.size() / 2];
}

// Writes the listings straight into the preference store under LocalStore's own keys. main runs
// this before measureLocalStore opens the same folder, so that store starts with them cached.
void fillDatabase(const QString &dataDir)
{
    storage::PreferenceStore preferences(storage::PreferenceStore::databasePath(dataDir));
    preferences.open();
    // One transaction around all 10,000 writes, so they are committed together and not one by one.
    preferences.inTransaction([&] {
        for (int folder = 1; folder <= kOtherFolders; ++folder) {
            const Listing other = makeListing(2, kEntriesPerOtherFolder - 2, folder);
            preferences.writeString(LocalStore::cacheKey(folder), listingText(other));
        }
    });
}

void fillSettings(const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    for (int folder = 1; folder <= kOtherFolders; ++folder) {
        const Listing other = makeListing(2, kEntriesPerOtherFolder - 2, folder);
        settings.setValue(LocalStore::cacheKey(folder), listingText(other));
    }
    settings.sync();
}

struct Figures {
    double cacheMs = 0;
    double loadMs = 0;
};

Figures measureLocalStore(const QString &dataDir, const Listing &listing, int rounds)
{
    LocalStoreOptions options;
    options.dataDir = dataDir;
    LocalStore store(options);
    // One untimed call first: whatever the first use costs extra stays out of the medians, and
    // each timed call caches a listing whose key was written before.
    runToEnd(store.cacheFolderContents(kFolderId, listing.folders, listing.documents));
    Figures f;
    f.cacheMs = medianMs(rounds, [&] {
        runToEnd(store.cacheFolderContents(kFolderId, listing.folders, listing.documents));
    });
    f.loadMs = medianMs(rounds, [&] { runToEnd(store.loadCachedFolderContents(kFolderId)); });
    return f;
}

// Unlike measureLocalStore it keeps no object between runs, and building and decoding the JSON is
// part of the timed work. The loads rely on the caching runs before them, which leave the key in
// the file.
Figures measureSettings(const QString &path, const Listing &listing, int rounds)
{
    const QString key = LocalStore::cacheKey(kFolderId);
    Figures f;
    // A settings file is rewritten whole on every sync.
    f.cacheMs = medianMs(rounds, [&] {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(key, listingText(listing));
        settings.sync();
    });
    // A fresh object reads the whole file, as at a program start.
    f.loadMs = medianMs(rounds, [&] {
        QSettings settings(path, QSettings::IniFormat);
        decode(settings.value(key).toString());
    });
    return f;
}

// "Überall suchen" over the full store: a word in many names (the results
// stop at 200), one in no name (every listing is looked at), and one that
// needs the slow path (no ASCII letter to hand to SQLite).
bool measureSearch(const QString &dataDir)
{
    LocalStoreOptions options;
    options.dataDir = dataDir;
    LocalStore store(options);
    bool met = true;
    std::printf("Search over %d cached listings (median, target <= 50 ms to the results):\n",
                kOtherFolders);
    for (const QString &text : {QStringLiteral("mietvertrag"), QStringLiteral("xyzzy"),
                                QStringLiteral("ä")}) {
        int hits = 0;
        const double ms = medianMs(11, [&] {
            // runToEnd drops the value of a task, so this coroutine wraps the search to keep the
            // count. Its captures live in the closure, which therefore has to stay a named
            // variable until runToEnd returns.
            auto search = [&]() -> QCoro::Task<void> {
                auto find = store.searchCachedListings(text, 200);
                const QList<FoundDocument> found = co_await find;
                hits = int(found.size());
            };
            runToEnd(search());
        });
        // One median over 50 ms turns the result false for good; the remaining searches still run
        // and are printed.
        met = met && ms <= 50;
        std::printf("  %-14s %4d results  %8.2f ms\n", qPrintable(u'"' + text + u'"'), hits, ms);
    }
    // The folder's path a result names, looked up after the results show.
    const double pathMs = medianMs(11, [&] { runToEnd(store.cachedFolderPath(kOtherFolders / 2)); });
    std::printf("  path of one result's folder (after the results): %.2f ms\n", pathMs);
    return met;
}

// The factor is full over empty, so 2 ms growing to 3 ms prints as x1.50.
void printRow(const char *what, const Figures &empty, const Figures &full)
{
    std::printf("  %-28s cache %8.2f ms -> %8.2f ms (x%.2f)   load %8.2f ms -> %8.2f ms (x%.2f)\n",
                what, empty.cacheMs, full.cacheMs, full.cacheMs / empty.cacheMs, empty.loadMs,
                full.loadMs, full.loadMs / empty.loadMs);
}

} // namespace

// Returns 0 when caching, loading and searching all meet their targets, 2 when one misses, and 1
// when the temporary folder or a measurement fails. The QSettings figures are printed but do not
// count.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("aktenhort-bench"));
    QTemporaryDir root;
    if (!root.isValid())
        return 1;

    const Listing listing = makeListing(20, 180, kFolderId);
    std::printf(
        "Listing cache: one listing of %lld folders + %lld documents (%lld bytes of JSON)\n",
        qlonglong(listing.folders.size()), qlonglong(listing.documents.size()),
        qlonglong(listingText(listing).toUtf8().size()));
    std::printf("  store \"empty\" -> \"full\" = %d other folders of %d entries already cached\n",
                kOtherFolders, kEntriesPerOtherFolder);

    try {
        const QString emptyDir = root.filePath(QStringLiteral("empty"));
        const QString fullDir = root.filePath(QStringLiteral("full"));
        fillDatabase(fullDir);
        const Figures sqlEmpty = measureLocalStore(emptyDir, listing, 41);
        const Figures sqlFull = measureLocalStore(fullDir, listing, 41);

        const QString iniEmpty = root.filePath(QStringLiteral("empty.ini"));
        const QString iniFull = root.filePath(QStringLiteral("full.ini"));
        fillSettings(iniFull);
        const Figures settingsEmpty = measureSettings(iniEmpty, listing, 11);
        const Figures settingsFull = measureSettings(iniFull, listing, 5);

        std::printf("Median times, empty store -> full store (ratio):\n");
        printRow("LocalStore (SQLite, WAL)", sqlEmpty, sqlFull);
        printRow("QSettings INI (baseline)", settingsEmpty, settingsFull);

        // Compares the medians: with 2.0 ms on the empty store, up to 3.0 ms on the full one
        // passes.
        const bool cacheOk = sqlFull.cacheMs <= 1.5 * sqlEmpty.cacheMs;
        const bool loadOk = sqlFull.loadMs <= 1.5 * sqlEmpty.loadMs;
        std::printf("Target: full store costs at most 1.5x the empty one\n");
        std::printf("  caching: %s (x%.2f)\n", cacheOk ? "met" : "MISSED",
                    sqlFull.cacheMs / sqlEmpty.cacheMs);
        std::printf("  loading: %s (x%.2f)\n", loadOk ? "met" : "MISSED",
                    sqlFull.loadMs / sqlEmpty.loadMs);
        const bool searchOk = measureSearch(fullDir);
        return cacheOk && loadOk && searchOk ? 0 : 2;
    } catch (const std::exception &e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
}
