// The main screen with folders of 200 entries, rendered in a window (run it
// on a display, e.g. under xvfb-run), against a local listing server that
// answers at once. Prints:
//
//   answer to cards   from the listing answer being written by the server to
//                     the first frame that shows the cards (a fresh window
//                     each run), next to a bare JSON parse of the same bytes
//   open a folder     from the tap on a folder's card to the first frame of
//                     its 200 cards: online, and offline (the server's port
//                     closed) from the cache
//   marks             the downloaded marks of 200 documents refreshed through
//                     LocalStore (one batched check) into the listing model,
//                     to the first frame that shows them; the offline mark
//   cards             making one card, for a folder and for a document
//   delegates         cards built while scrolling through 200 of them
//
//   bench_documents [--runs N]

#include "first_frame.h"
#include "listing_data.h"
#include "listing_server.h"

#include "api/api_client.h"
#include "app/aktenhort_app.h"
#include "storage/local_store.h"
#include "screens/documents/documents_screen.h"
#include "screens/documents/listing_model.h"
#include "session/signed_in_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// The QML module's plugin is linked statically. Without this reference nothing would pull it in,
// and the engine could miss the module's types.
Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort;

namespace {

// It is also the first folder id handed to listingData for the root, so opening row 0 asks the
// server for the listing stored under this id.
constexpr qint64 kFolderId = 1000; // the root's first sub-folder: 200 documents

// Does not return, so code after a failed check may rely on what was checked. The message goes to
// stderr and stays out of the report on stdout.
void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// Runs the event loop until done() holds; a short timer keeps it turning
// while the render thread is the one that changes what done() looks at.
void waitUntil(const std::function<bool()> &done, const char *what, int timeoutMs = 20000)
{
    QTimer tick;
    tick.start(2);
    QElapsedTimer timer;
    timer.start();
    // The condition is asked before the time limit, so one that already holds returns without
    // handling any event. While waiting, it is asked again after at most about 2 ms of idling.
    // That delay does not enter the frame times, because they are stamped in the window's signals
    // and not when this loop notices them.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            fail(what);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

double ms(long long ns)
{
    return double(ns) / 1e6;
}

// Collects the times of one measurement. best, median, worst and text need at least one value:
// they read elements without a check. main keeps the number of runs at 1 or more, and a series
// that may stay empty has to be tested before it is printed.
struct Stats {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    double best() const { return *std::min_element(values.begin(), values.end()); }
    double median() const
    {
        // Sorts a copy, so the values keep the order of the runs. Seven values give the fourth;
        // the four values 1, 2, 3 and 10 give (2 + 3) / 2 = 2.5.
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double worst() const { return *std::max_element(values.begin(), values.end()); }
    QByteArray text() const
    {
        return QByteArray("best ") + QByteArray::number(best(), 'f', 1) + " ms, median " +
               QByteArray::number(median(), 'f', 1) + " ms, worst " +
               QByteArray::number(worst(), 'f', 1) + " ms";
    }
};

// One window with the real main screen, signed in to `baseUrl`, in the
// size of the product's window (Main.qml).
class Screen {
public:
    // Brings the window up without a session and returns after its first frame. Callers can then
    // place their watches and read the server's counters before signIn starts the load, and
    // creating the window does not count in their times.
    Screen(QQmlEngine &engine, const QString &baseUrl, const LocalStoreOptions &options)
        : m_view(&engine, nullptr)
    {
        m_view.setResizeMode(QQuickView::SizeRootObjectToView);
        m_view.resize(960, 720);
        m_view.setSource(
            QUrl(QStringLiteral("qrc:/qt/qml/Aktenhort/qml/screens/DocumentsScreen.qml")));
        // The source comes from the program's resources and is loaded synchronously, so the root
        // object can be asked for at once; null means that the QML failed to load.
        screen = m_view.rootObject();
        if (!screen)
            fail("the main screen cannot be loaded");
        window = &m_view;
        m_view.show();
        state = screen->property("screenState").value<DocumentsScreenState *>();
        list = bench::findItem(screen, QStringLiteral("cardList"));
        if (!state || !list)
            fail("the main screen lacks its state or its list");
        // Wait for the first frame, so the window is up before the session.
        bench::FirstFrameWatch shown(window, [] { return true; });
        waitUntil([&] { return shown.swappedNs() != 0; }, "the window shows no frame");
        m_baseUrl = baseUrl;
        m_options = options;
    }

    // Setting the property is what starts the root's load. Watches for its cards have to exist
    // before this call, or an early frame could pass unseen.
    void signIn()
    {
        screen->setProperty("session", QVariant::fromValue(new SignedInSession(
                                           m_baseUrl, QStringLiteral("bench-token"), m_options)));
    }

    // The view gives null for a row that has no delegate at the moment, for instance one scrolled
    // far out of sight, so callers test the result before using it.
    QQuickItem *card(int row) const
    {
        QQuickItem *delegate = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, delegate),
                                  Q_ARG(int, row));
        return delegate;
    }

    // The cards of the folder titled `title` are on the screen, the first
    // one showing `firstName`.
    bool showsCards(const QString &title, const QString &firstName, int entries = 200) const
    {
        // The root (20 folders and 180 documents) and the folder (200 documents) have equally many
        // entries, so the title has to tell them apart. The name is then read from the card
        // itself: the model may already hold the new listing while the view has not yet built its
        // cards.
        if (state->title() != title || state->listing()->totalCount() != entries)
            return false;
        const QQuickItem *first = card(0);
        return first && first->isVisible() && first->property("name").toString() == firstName;
    }

    // No load runs and the root's cards are shown.
    void settleAtRoot(const QString &firstName)
    {
        // Waiting for busy to end as well keeps the next activate from running into a load that is
        // still going on.
        waitUntil(
            [&] { return !state->busy() && showsCards(QStringLiteral("Dokumente"), firstName); },
            "the root's cards do not come");
    }

    // These four point into m_view and what it loaded. They own nothing and are valid as long as
    // the Screen lives.
    QQuickWindow *window = nullptr;
    QQuickItem *screen = nullptr;
    QQuickItem *list = nullptr;
    DocumentsScreenState *state = nullptr;

private:
    QQuickView m_view;
    QString m_baseUrl;
    LocalStoreOptions m_options;
};

// Calls run a tenth as often first, without timing it: 500 iterations mean 50 calls before, 50
// mean 5. Anything run changes is thus changed by the warm-up too. Times are kept in microseconds.
template <typename F> double medianMicros(int iterations, F &&run)
{
    for (int i = 0; i < iterations / 10; ++i) // warm-up
        run();
    Stats times;
    for (int i = 0; i < iterations; ++i) {
        const long long start = bench::monotonicNs();
        run();
        times.add(double(bench::monotonicNs() - start) / 1e3);
    }
    return times.median();
}

// ---- answer to cards ----------------------------------------------------------------

// From the first answer written to the first frame with the cards, a fresh
// window each run.
Stats answerToCards(QQmlEngine &engine, const LocalStoreOptions &options, const Json &rootData,
                    int runs)
{
    // A server of its own, because this root differs from the one that the caller's server holds.
    bench::ListingServer server;
    server.setListing(std::nullopt, rootData);
    const QString firstName = QString::fromStdString(rootData["ordner"][0]["name"]);
    // Passed on to showsCards, whose default of 200 would never match a root of 19 folders and 180
    // documents.
    const int entries = int(rootData["ordner"].size() + rootData["dokumente"].size());
    Stats fromFirst;
    for (int run = 0; run < runs; ++run) {
        Screen screen(engine, server.baseUrl(), options);
        // The window has no session yet, so this is the index that the first answer to its load
        // will get. If the earlier runs took three answers, before is 3 and answerTimes()[3]
        // belongs to this run.
        const size_t before = server.answerTimes().size();
        bench::FirstFrameWatch cards(screen.window, [&] {
            return screen.showsCards(QStringLiteral("Dokumente"), firstName, entries);
        });
        screen.signIn();
        waitUntil([&] { return cards.swappedNs() != 0; }, "the cards do not come");
        // The swap and the answer are stamped on different threads, but with the same monotonic
        // clock, so they can be subtracted.
        fromFirst.add(ms(cards.swappedNs() - server.answerTimes()[before]));
        // An answer that arrived after the next run had read its counter would be taken for that
        // run's first one, so the load has to end here.
        waitUntil([&] { return !screen.state->busy(); }, "the load does not end");
    }
    return fromFirst;
}

// Times the whole way first, in runs + 1 fresh windows, and splits it at the model reset and at
// the frame's arming. Then it repeats the load without a window, times the single steps on their
// own, and runs the whole again with a root one folder smaller. The target is judged on the first
// series alone.
void measureAnswerToCards(QQmlEngine &engine, bench::ListingServer &server,
                          const LocalStoreOptions &options, const Json &rootData, int runs)
{
    const QString firstName = QString::fromStdString(rootData["ordner"][0]["name"]);
    Stats fromFirst, fromLast, toNextRequest, toModel, toPolished, toSwapped;
    double cold = 0;
    for (int run = 0; run <= runs; ++run) {
        Screen screen(engine, server.baseUrl(), options);
        const size_t before = server.answerTimes().size();
        bench::FirstFrameWatch cards(screen.window, [&] {
            return screen.showsCards(QStringLiteral("Dokumente"), firstName);
        });
        long long modelSet = 0; // the listing handed to the model
        // Each reset overwrites the time, so the last one before it is read counts. The watch is a
        // separate object, so the reset and the frame are noted independently.
        QObject::connect(screen.state->listing(), &QAbstractItemModel::modelReset,
                         screen.state->listing(), [&] { modelSet = bench::monotonicNs(); });
        screen.signIn();
        waitUntil([&] { return cards.swappedNs() != 0; }, "the cards do not come");
        const std::vector<long long> answers = server.answerTimes();
        // Makes sure that answers[before] exists before it is used below.
        if (answers.size() < before + 1)
            fail("the server saw no listing request");
        const long long frame = cards.swappedNs();
        if (run == 0) { // the first window also loads the card's QML
            cold = ms(frame - answers[before]);
            continue;
        }
        // With a single answer both series get the same value; with two, the second one starts at
        // the later answer.
        fromFirst.add(ms(frame - answers[before]));
        fromLast.add(ms(frame - answers.back()));
        const std::vector<long long> requests = server.requestTimes();
        // Requests are served one at a time, so both lists run in step: requests[before + 1] is
        // the request that follows answers[before]. With one request there is nothing to add, and
        // the series stays empty.
        if (requests.size() >= before + 2)
            toNextRequest.add(ms(requests[before + 1] - answers[before]));
        // The next three parts add up to the time from the last answer to the swap. With the
        // answer at 0, the reset at 5, arming at 12 and the swap at 15 ms they are 5, 7 and 3.
        // Their medians need not add up, as each may come from another run.
        toModel.add(ms(modelSet - answers.back()));
        toPolished.add(ms(cards.armedNs() - modelSet));
        toSwapped.add(ms(frame - cards.armedNs()));
        waitUntil([&] { return !screen.state->busy(); }, "the load does not end");
    }

    // The same load with no window, so nothing is drawn meanwhile.
    Stats headless;
    for (int run = 0; run < runs; ++run) {
        DocumentsScreenState state;
        long long modelSet = 0;
        QObject::connect(state.listing(), &QAbstractItemModel::modelReset, state.listing(),
                         [&] { modelSet = bench::monotonicNs(); });
        const size_t before = server.answerTimes().size();
        state.setSession(
            new SignedInSession(server.baseUrl(), QStringLiteral("bench-token"), options));
        // Not being busy is not enough, as it says nothing about a listing having arrived;
        // modelSet is read right after this and must be set.
        waitUntil([&] { return modelSet != 0 && !state.busy(); }, "the load does not end");
        headless.add(ms(modelSet - server.answerTimes()[before]));
    }

    // What the load does between the answer and the model, one by one.
    const QByteArray page = bench::envelope(rootData);
    // Takes in the sizes of the results and is used in the output below, so the compiler cannot
    // drop the timed work as unused.
    long long sink = 0;
    const double parseUs =
        medianMicros(500, [&] { sink += Json::parse(page.cbegin(), page.cend()).size(); });
    const HttpResponse response{200, {{"Content-Type", "application/json"}}, page};
    // Starts from the response with its raw body, not from the JSON parsed above, so this time
    // stands on its own and is not to be added to the parse.
    const double recordsUs = medianMicros(
        500, [&] { sink += FolderListing::fromJson(http::decodeEnvelope(response)).size(); });
    const FolderListing root = FolderListing::fromJson(rootData);
    LocalStore store(options);
    // waitFor runs an event loop until the task has finished. Without it, the time could end where
    // the coroutine first waits. Fewer iterations than for the parse, since each one goes through
    // the store.
    const double cacheUs = medianMicros(50, [&] {
        QCoro::waitFor(store.cacheFolderContents(std::nullopt, root.folders, root.docs));
    });
    const double flagsUs =
        medianMicros(50, [&] { sink += QCoro::waitFor(store.areDownloaded(root.docs)).size(); });

    std::printf("answer to cards: root of 20 folders + 180 documents (%lld bytes), fresh window "
                "each run, %d runs\n",
                qlonglong(page.size()), runs);
    std::printf("  first answer written -> first frame with the cards: %s\n",
                fromFirst.text().constData());
    // text() must not be called without values, and toNextRequest has some just when a second
    // request was seen; fromLast differs from fromFirst in that case.
    if (!toNextRequest.values.empty())
        std::printf("    (a page of 200 entries is full, so a second request for offset 200 "
                    "follows; from its answer: %s)\n",
                    fromLast.text().constData());
    else
        std::printf("    (one request: the answer's \"total\" says every document is there)\n");
    std::printf("    first window of the process (card QML not loaded yet): %.1f ms\n", cold);
    std::printf("  of which (medians): last answer -> listing in the model %.1f ms; -> cards "
                "built (polish, before the frame's sync) %.1f ms; -> frame swapped %.1f ms\n",
                toModel.median(), toPolished.median(), toSwapped.median());
    std::printf("  the same load without a window (nothing drawn meanwhile): first answer -> "
                "listing in the model %s\n",
                headless.text().constData());
    // One entry less: the first page is not full, no second request.
    const Stats onePage = answerToCards(engine, options, bench::listingData(19, 180), runs);
    std::printf("  the same with 19 folders + 180 documents (the page is not full, one request "
                "only): %s\n",
                onePage.text().constData());
    std::printf("  on their own (medians): bare JSON parse of the same bytes %.2f ms; decode + "
                "records %.2f ms; caching the listing (LocalStore) %.2f ms; downloaded check "
                "%.2f ms%s\n",
                parseUs / 1e3, recordsUs / 1e3, cacheUs / 1e3, flagsUs / 1e3, sink > 0 ? "" : " ");
    // parseUs is in microseconds, the rest in milliseconds: a median of 25 ms and a parse of 1200
    // us leave 23.8 ms, which meets the target.
    const double beyond = fromFirst.median() - parseUs / 1e3;
    std::printf("  beyond the parse (median): %.1f ms (target: at most 33 ms) %s\n", beyond,
                beyond <= 33 ? "met" : "MISSED");
}

// ---- open a folder online and offline ---------------------------------------------------

void measureOpenFolder(bench::ListingServer &server, Screen &screen, const Json &rootData,
                       const Json &folderData, int runs)
{
    // Expects the root on the screen with the folder in row 0. Once open, the folder shows its own
    // name as the title, so the same string serves for the root's first card and for the title to
    // wait for.
    const QString rootFirst = QString::fromStdString(rootData["ordner"][0]["name"]);
    const QString title = rootFirst;
    const QString folderFirst =
        QString::fromStdString(folderData["dokumente"][0]["original_filename"]);
    Stats online, offline;
    // A warm-up round of each fills the folder's cache and loads what it needs.
    for (int run = -2; run < 2 * runs; ++run) {
        // Even rounds are online and odd ones offline. Adding 2 keeps the remainder from being
        // negative: run -1 gives 1, while -1 % 2 would be -1. With 7 runs the counter goes from -2
        // to 13: two rounds of warm-up and seven of each kind.
        const bool refusing = (run + 2) % 2 == 1;
        // Returns when the port has really changed, so the tap below meets the state wanted. The
        // very first round is online and brings the listing that the offline round after it reads
        // from the cache.
        server.setRefusing(refusing);
        bench::FirstFrameWatch cards(screen.window,
                                     [&] { return screen.showsCards(title, folderFirst); });
        const long long start = bench::monotonicNs();
        screen.state->activate(0);
        waitUntil([&] { return cards.swappedNs() != 0; }, "the folder's cards do not come");
        if (run >= 0)
            (refusing ? offline : online).add(ms(cards.swappedNs() - start));
        waitUntil([&] { return !screen.state->busy(); }, "the folder's load does not end");
        // Cards alone do not tell where they came from. Once the load has ended, the state says
        // whether it was offline, so a round that took the other way cannot slip into the wrong
        // series.
        if (screen.state->offline() != refusing)
            fail("the folder was not opened the way it should have been");
        // The next round opens row 0 again, so the root's cards have to be back first. This
        // happens with the port as it was for the round, closed after an offline one.
        screen.state->goUp();
        screen.settleAtRoot(rootFirst);
    }
    // The last round was offline, and the steps that follow use the same server.
    server.setRefusing(false);
    std::printf("open a folder of 200 documents: tap on its card -> first frame of its cards, %d "
                "runs each, taken in turns\n",
                runs);
    std::printf("  online, local server answering at once: %s\n", online.text().constData());
    std::printf("  offline (port closed), from the cache:  %s\n", offline.text().constData());
    // Medians of 12 ms offline and 10 ms online give 1.2, which meets the target; 16 and 10 give
    // 1.6, which misses it.
    const double ratio = offline.median() / online.median();
    std::printf("  offline / online (medians): %.2f (target: at most 1.5) %s\n", ratio,
                ratio <= 1.5 ? "met" : "MISSED");
}

// ---- marks -----------------------------------------------------------------------------

void measureMarks(Screen &screen, const LocalStoreOptions &options, const Json &folderData,
                  int runs)
{
    // Expects the folder to be open on the screen. The records come from the same data that the
    // server sent, so their ids match the rows of the model.
    const FolderListing folder = FolderListing::fromJson(folderData);
    LocalStore store(options);
    QStringList paths;
    // Asks the store where it looks for each document, so that copies can be put there by hand,
    // without a download.
    for (const SafeDocument &document : folder.docs)
        paths.append(QCoro::waitFor(store.offlineFilePath(document)));
    // Creates the folder of the first path alone; if another path lay in a folder that does not
    // exist, placing its copy would end the program.
    QDir().mkpath(QFileInfo(paths.first()).absolutePath());
    // One byte is enough for a copy here: the check after each run confirms that the store counts
    // such files as downloaded. Removing a file that is not there is no error.
    const auto placeCopies = [&](bool present) {
        for (const QString &path : std::as_const(paths)) {
            if (present) {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
                    fail("cannot place an offline copy");
            } else {
                QFile::remove(path);
            }
        }
    };

    ListingModel *model = screen.state->listing();
    Stats check, oneByOne, apply, toFrame, offlineToFrame;
    for (int run = -1; run < runs; ++run) {
        // Run -1 places all copies, as -1 % 2 is -1 and not 0; run 0 removes them, run 1 places
        // them again. Comparing with 1 would get run -1 wrong.
        const bool present = run % 2 != 0; // all there, none, …: each run changes every mark
        placeCopies(present);
        // Looks at the first card alone, since setDownloaded hands over the marks of all documents
        // in one call.
        bench::FirstFrameWatch shown(screen.window, [&] {
            const QQuickItem *first = screen.card(0);
            return first && first->property("downloaded").toBool() == present;
        });
        const long long start = bench::monotonicNs();
        const QList<bool> flags = QCoro::waitFor(store.areDownloaded(folder.docs));
        const long long checked = bench::monotonicNs();
        QHash<qint64, bool> byId;
        // Takes flags[i] as the answer for docs[i], so the store has to answer in the order asked.
        // Building this table counts in the time given for setDownloaded.
        for (qsizetype i = 0; i < folder.docs.size(); ++i)
            byId.insert(folder.docs[i].id, flags[i]);
        model->setDownloaded(byId);
        const long long applied = bench::monotonicNs();
        waitUntil([&] { return shown.swappedNs() != 0; }, "the marks do not show");
        // The frame proved one mark; this proves all 200 against the files placed above.
        if (std::count(flags.begin(), flags.end(), present) != folder.docs.size())
            fail("the marks are not what the disk holds");
        if (run < 0)
            continue;
        check.add(ms(checked - start));
        apply.add(ms(applied - checked));
        toFrame.add(ms(shown.swappedNs() - start));

        // The same question one document at a time, for comparison.
        const long long single = bench::monotonicNs();
        // Waits for one answer before asking the next, so each document costs a round trip of its
        // own.
        for (const SafeDocument &document : folder.docs)
            QCoro::waitFor(store.isDownloaded(document));
        oneByOne.add(ms(bench::monotonicNs() - single));

        // The offline mark: every document card's history button goes.
        for (const bool offline : {true, false}) {
            // Going offline and then online again makes the button change both times. Were it
            // already as wanted, the next frame would satisfy the watch without showing anything
            // new. The way back is not timed; it restores the state for the next run.
            bench::FirstFrameWatch marked(screen.window, [&] {
                const QQuickItem *first = screen.card(0);
                return first && first->property("historyAvailable").toBool() == !offline;
            });
            const long long begin = bench::monotonicNs();
            model->setOffline(offline);
            waitUntil([&] { return marked.swappedNs() != 0; }, "the offline mark does not show");
            if (offline)
                offlineToFrame.add(ms(marked.swappedNs() - begin));
        }
    }
    // The number of runs decides whether the last one left copies behind, so they are removed in
    // either case.
    placeCopies(false);
    std::printf("marks of 200 documents (all change each run), %d runs\n", runs);
    std::printf("  LocalStore::areDownloaded, one trip to the storage thread: %s\n",
                check.text().constData());
    std::printf("    the same asked one document at a time (isDownloaded x 200): %s\n",
                oneByOne.text().constData());
    std::printf("  ListingModel::setDownloaded: %s\n", apply.text().constData());
    std::printf("  check start -> first frame showing the new marks: %s\n",
                toFrame.text().constData());
    std::printf("  ListingModel::setOffline -> first frame showing it: %s\n",
                offlineToFrame.text().constData());
}

// ---- cards ----------------------------------------------------------------------------

// Making one card the way the list makes a row it shows (its QML created
// with the row's roles and completed), for a folder and for a document; a
// listing's first frame makes one for every row in view.
void measureCards(QQmlEngine &engine, Screen &screen)
{
    // The component is loaded once, outside the timing, so the figures cover making a card and not
    // compiling its QML.
    QQmlComponent component(&engine,
                            QUrl(QStringLiteral("qrc:/qt/qml/Aktenhort/qml/screens/EntryCard.qml")));
    if (!component.isReady())
        fail("the card cannot be loaded");
    // Being a child of the screen puts the cards into a real window's scene. As wide as the list,
    // it gives them the width they have there.
    QQuickItem holder(screen.screen);
    holder.setSize(QSizeF(screen.list->width(), 100));
    // Values the two kinds share. They are given at creation, before the card is completed, so its
    // bindings already see them when it completes.
    const QVariantMap common{{QStringLiteral("index"), 0},
                             {QStringLiteral("description"), QString()},
                             {QStringLiteral("hasDescription"), false},
                             {QStringLiteral("hasPassword"), false},
                             {QStringLiteral("adminOnly"), false},
                             {QStringLiteral("downloaded"), false},
                             {QStringLiteral("busy"), false},
                             {QStringLiteral("progress"), -1.0},
                             {QStringLiteral("tapEnabled"), true},
                             {QStringLiteral("longPressEnabled"), true},
                             {QStringLiteral("keptOffline"), false},
                             {QStringLiteral("width"), holder.width()}};
    QVariantMap folder = common;
    folder.insert({{QStringLiteral("kind"), QStringLiteral("folder")},
                   {QStringLiteral("entryId"), 7},
                   {QStringLiteral("name"), QStringLiteral("Verträge 2024")},
                   {QStringLiteral("details"), QString()},
                   {QStringLiteral("historyAvailable"), false},
                   {QStringLiteral("deleteAvailable"), false},
                   {QStringLiteral("accessibleName"), QStringLiteral("Ordner Verträge 2024")}});
    QVariantMap document = common;
    document.insert({{QStringLiteral("kind"), QStringLiteral("document")},
                     {QStringLiteral("entryId"), 42},
                     {QStringLiteral("name"), QStringLiteral("Mietvertrag Lindenstraße.pdf")},
                     {QStringLiteral("details"), QStringLiteral("1,2 MB · 03.05.2024")},
                     {QStringLiteral("historyAvailable"), true},
                     {QStringLiteral("deleteAvailable"), true},
                     {QStringLiteral("accessibleName"),
                      QStringLiteral("Mietvertrag Lindenstraße.pdf, 1,2 MB · 03.05.2024")}});
    // The caller owns the object made, so it is deleted at once, and the holder never has more
    // than one card. The deletion is part of the time measured. No events are handled in between,
    // so these cards are not drawn.
    const auto make = [&](const QVariantMap &properties) {
        QObject *card = component.createWithInitialProperties(properties);
        auto *item = qobject_cast<QQuickItem *>(card);
        if (!item)
            fail(qPrintable(QStringLiteral("the card cannot be made: ") + component.errorString()));
        item->setParentItem(&holder);
        delete card;
    };
    const double folderUs = medianMicros(200, [&] { make(folder); });
    const double documentUs = medianMicros(200, [&] { make(document); });
    std::printf("cards: making one (created with its roles and completed), median of 200\n");
    std::printf("  folder card %.0f us, document card %.0f us\n", folderUs, documentUs);
}

// ---- delegates ----------------------------------------------------------------------

// Every card the list makes, counted as it becomes a child of the list's
// content item (reused cards are not made again).
class DelegateCount {
public:
    explicit DelegateCount(QQuickItem *content) : m_content(content)
    {
        // Counts the cards already there before listening for more, so made() includes them.
        note();
        m_watch =
            QObject::connect(content, &QQuickItem::childrenChanged, content, [this] { note(); });
    }
    ~DelegateCount()
    {
        // The handlers capture this, and the content item and its cards outlive the counter. Left
        // connected, they would call into a destroyed object when a card goes later.
        QObject::disconnect(m_watch);
        for (const QMetaObject::Connection &end : std::as_const(m_ends))
            QObject::disconnect(end);
    }
    DelegateCount(const DelegateCount &) = delete;
    DelegateCount &operator=(const DelegateCount &) = delete;
    int made() const { return m_made; }
    int alive() const { return int(m_alive.size()); }

private:
    void note()
    {
        // The signal does not say which child came, so all are looked through and the known ones
        // skipped. A child counts if it has a direct child named "card", which leaves out other
        // items that the view keeps there.
        for (QQuickItem *child : m_content->childItems()) {
            if (m_alive.contains(child) ||
                !child->findChild<QObject *>(QStringLiteral("card"), Qt::FindDirectChildrenOnly))
                continue;
            m_alive.insert(child);
            ++m_made;
            // A new card may get the address of a deleted one. If the old entry stayed, the new
            // card would pass as known and not be counted. The handler uses the pointer as a key
            // alone, as the item behind it is already being destroyed.
            m_ends.append(QObject::connect(child, &QObject::destroyed, m_content,
                                           [this, child] { m_alive.remove(child); }));
        }
    }
    QQuickItem *m_content;
    QMetaObject::Connection m_watch;
    QList<QMetaObject::Connection> m_ends;
    QSet<QQuickItem *> m_alive;
    // Never goes down: 12 cards at the start, 3 more made and 1 destroyed give made() 15 and
    // alive() 14.
    int m_made = 0;
};

void measureDelegates(Screen &screen)
{
    QQuickItem *list = screen.list;
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    {
        // Counting starts after a frame at the top, so the cards the list makes for that position
        // belong to the number before scrolling.
        bench::FirstFrameWatch top(screen.window, [] { return true; });
        waitUntil([&] { return top.swappedNs() != 0; }, "no frame");
    }
    auto *content = list->property("contentItem").value<QQuickItem *>();
    DelegateCount count(content);
    const int atStart = count.made();
    // The first card measured replaces both start values.
    double smallest = 1e9, largest = 0;
    int mostAlive = count.alive();
    int steps = 0;
    const qreal step = 90; // about a card a frame, a brisk scroll
    while (!list->property("atYEnd").toBool()) {
        list->setProperty("contentY", list->property("contentY").toReal() + step);
        // Waits for a frame after every step, so the list has to fill each position on the way.
        // Several steps in one frame would let it skip rows, and fewer cards might be made.
        bench::FirstFrameWatch moved(screen.window, [] { return true; });
        waitUntil([&] { return moved.swappedNs() != 0; }, "no frame while scrolling");
        mostAlive = std::max(mostAlive, count.alive());
        for (QQuickItem *child : content->childItems()) {
            // Hidden children and those without a height are left out, since a height of 0 would
            // make the smallest card, and so the bound below, meaningless.
            if (child->isVisible() && child->height() > 0 &&
                child->findChild<QObject *>(QStringLiteral("card"), Qt::FindDirectChildrenOnly)) {
                smallest = std::min(smallest, double(child->height()));
                largest = std::max(largest, double(child->height()));
            }
        }
        // Ends the program if the end is never reported. At 90 px a step this allows 900,000 px,
        // far more than 200 cards need.
        if (++steps > 10000)
            fail("the list does not reach its end");
    }
    const double height = list->height();
    const double buffer = list->property("cacheBuffer").toDouble();
    // With a view of 600 px, a buffer of 300, cards from 72 px and a spacing of 8, (600 + 600) /
    // 80 gives 15, and the two cut ones make 17. Taking the smallest card makes this an upper
    // bound for mixed heights.
    const double spacing = list->property("spacing").toDouble();
    // Cards of the smallest height that fit into the view and the buffer above
    // and below it, plus one cut at each edge.
    const int fit = int(std::ceil((height + 2 * buffer) / (smallest + spacing))) + 2;
    std::printf("delegates: scrolled through 200 cards in %d steps of %.0f px, one frame each\n",
                steps, step);
    std::printf("  view %.0f px high, cache buffer %.0f px, cards %.0f..%.0f px + %.0f spacing\n",
                height, buffer, smallest, largest, spacing);
    // made() counts over the whole scroll, not at one moment. It stays within the bound if cards
    // that leave the view are used again; a new card for every row would bring it near 200.
    std::printf("  cards made: %d (%d before scrolling); at most %d at once\n", count.made(),
                atStart, mostAlive);
    std::printf("  cards that fit into view and buffer: at most %d; %s\n", fit,
                count.made() <= fit ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    // A private home: the product's data and preferences of the runs go away.
    QTemporaryDir home;
    if (!home.isValid())
        fail("no temporary folder");
    for (const char *sub : {"home", "data", "config", "cache"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    // Set before the application and the product are created, so that whatever looks up its
    // folders from then on finds them in the temporary home.
    qputenv("HOME", home.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());

    QGuiApplication app(argc, argv);
    // Names, style, fonts, accessibility and the engine as the product has
    // them; its own window is not loaded.
    AktenhortApp product;
    QQmlEngine &engine = product.engine();

    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--runs"));
    // Without a number after --runs it is 7. Text that is no number reads as 0 and is raised to 1,
    // as are 0 and negative numbers, so the series that are printed have a value.
    const int runs = at >= 0 && at + 1 < args.size() ? std::max(1, args.at(at + 1).toInt()) : 7;

    // Folders 1000 to 1019 and documents 50000 to 50179. The folder below has no sub-folders, so
    // its 2000 goes unused, and its documents 60000 to 60199 share no id with the root's.
    const Json rootData = bench::listingData(20, 180, kFolderId);
    const Json folderData = bench::listingData(0, 200, 2000, 60000);
    bench::ListingServer server;
    server.setListing(std::nullopt, rootData);
    server.setListing(kFolderId, folderData);
    LocalStoreOptions options;
    options.dataDir = home.filePath(QStringLiteral("data/Aktenhort/Aktenhort"));

    std::printf("Main screen, window 960 x 720, platform %s, render loop of Qt Quick as set up\n",
                qPrintable(QGuiApplication::platformName()));
    // Has to come before any other Screen: its first window is reported as the one that still
    // loads the card's QML.
    measureAnswerToCards(engine, server, options, rootData, runs);

    // One window serves all the measurements that follow. It is declared after the server and so
    // destroyed before it.
    Screen screen(engine, server.baseUrl(), options);
    screen.signIn();
    screen.settleAtRoot(QString::fromStdString(rootData["ordner"][0]["name"]));
    measureOpenFolder(server, screen, rootData, folderData, runs);

    // Into the folder of 200 documents for the marks and the scrolling.
    screen.state->activate(0);
    waitUntil(
        [&] {
            return !screen.state->busy() &&
                   screen.showsCards(
                       QString::fromStdString(rootData["ordner"][0]["name"]),
                       QString::fromStdString(folderData["dokumente"][0]["original_filename"]));
        },
        "the folder's cards do not come");
    // The order matters: the marks are read from the card in row 0, which may no longer exist once
    // measureDelegates has scrolled to the end. measureCards leaves the list where it is.
    measureMarks(screen, options, folderData, runs);
    measureCards(engine, screen);
    measureDelegates(screen);
    return 0;
}
