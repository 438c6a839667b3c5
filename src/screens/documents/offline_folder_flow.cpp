/*
 * Makes folders available offline, brings kept folders in step with a fresh listing and removes
 * their copies again. makeAvailable and keepInStep open a run with beginRun, pass each folder to
 * bringInStep and close with finishRun; runs share the counters, m_cancelled and m_controls, so
 * only one is active at a time. bringInStep starts several fetchInTurn coroutines on one Fetches
 * queue, and each finished transfer goes on to commitFetched. The screen may close during a
 * co_await, so a QPointer to the flow is tested before members are used again.
 */
#include "screens/documents/offline_folder_flow.h"

#include "api/api_client.h"
#include "http/transfer_control.h"
#include "screens/busy_frame.h"
#include "screens/documents/documents_screen.h"
#include "screens/documents/entry_format.h"
#include "screens/screens_log.h"
#include "storage/local_store.h"
#include "util/hidden_characters.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <deque>
#include <vector>

namespace aktenhort {

namespace {

// Documents fetched at the same time: enough that the line stays busy while
// a copy is set up and synced to the disk, few enough that the transfers'
// buffers stay small (each holds at most the file pump's capacity).
constexpr int kFetchesAtOnce = 4;
// Fetched copies waiting for their disk sync before a fetch waits, too; each
// holds an open file and nothing else.
constexpr std::size_t kCommitsWaiting = 16;

} // namespace

struct OfflineFolderFlow::Tally {
    int fetched = 0;
    int skipped = 0; // password-protected, without a copy
    int failed = 0;
};

// The documents one bringInStep fetches, shared by its fetchInTurn calls.
struct OfflineFolderFlow::Fetches {
    QList<SafeDocument> documents; // in list order
    qsizetype next = 0;            // the first not yet taken
    int fetched = 0;
    int failed = 0;
    bool cancelled = false;
    std::deque<QCoro::Task<>> commits; // oldest first

    // Waits, oldest first, until at most `left` commits are still running.
    QCoro::Task<> waitForCommits(std::size_t left)
    {
        // The task is moved out before the wait because several fetchInTurn calls share this deque
        // and may push or pop while this one is suspended.
        while (commits.size() > left) {
            QCoro::Task<> oldest = std::move(commits.front());
            commits.pop_front();
            co_await oldest;
        }
    }
};

OfflineFolderFlow::OfflineFolderFlow(DocumentsScreenState &screen)
    : QObject(&screen), m_screen(screen)
{}

OfflineFolderFlow::~OfflineFolderFlow()
{
    // Transfers under way end with the screen.
    for (const auto &control : std::as_const(m_controls))
        control->cancel();
}

QString OfflineFolderFlow::statusText() const
{
    if (!m_active)
        return QString();
    // No document is planned yet, which is the case while makeAvailable reads the first folders.
    if (m_total == 0)
        return QStringLiteral("Offline verfügbar machen: Ordner werden gelesen …");
    return QStringLiteral("Offline verfügbar machen: %1 von %2 Dokumenten · %3 von %4")
        .arg(m_done)
        .arg(m_total)
        .arg(formatSize(m_bytesDone), formatSize(m_bytesTotal));
}

double OfflineFolderFlow::progress() const
{
    // Without a byte total the bar goes by documents, so 3 of 12 empty files give 0.25. With
    // nothing planned it stays at 0.
    if (!m_active || m_bytesTotal <= 0)
        return m_total > 0 ? double(m_done) / m_total : 0.0;
    // A transfer can deliver more bytes than the listing stated, hence the cap at 1.
    return std::min(1.0, double(m_bytesDone) / double(m_bytesTotal));
}

void OfflineFolderFlow::cancel()
{
    m_cancelled = true;
    // Iterates over a copy, since a transfer that ends while being cancelled makes fetchInTurn
    // take its control out of m_controls.
    const auto controls = m_controls;
    for (const auto &control : controls)
        control->cancel();
}

bool OfflineFolderFlow::beginRun(const QList<SafeDocument> &documents)
{
    // Refuses while another run is active; callers then return without touching its counters.
    if (m_active || !m_screen.api())
        return false;
    m_active = true;
    // Clears a cancel() left over from an earlier run or called between runs.
    m_cancelled = false;
    m_done = m_total = 0;
    m_bytesDone = m_bytesTotal = 0;
    plan(documents);
    emit progressChanged();
    return true;
}

void OfflineFolderFlow::plan(const QList<SafeDocument> &documents)
{
    for (const SafeDocument &document : documents) {
        // Protected documents are left out because bringInStep doesn't fetch them. Every document
        // planned here should later reach count() once, or the bar stops short of the total.
        if (!document.hasPassword) {
            ++m_total;
            m_bytesTotal += std::max<qint64>(0, document.fileSize);
        }
    }
}

bool OfflineFolderFlow::finishRun(std::exception_ptr error, std::optional<QString> &failure)
{
    if (error) {
        // Rethrowing sorts the error by type: a cancel sets m_cancelled and leaves `failure`
        // empty, anything else becomes the text shown to the user.
        try {
            std::rethrow_exception(error);
        } catch (const CancelledException &) {
            m_cancelled = true;
        } catch (...) {
            failure = shownFailure(std::current_exception());
        }
    }
    QPointer<OfflineFolderFlow> self(this);
    // Cleared before the signal, so listeners that ask for the status text already find the run
    // over.
    m_active = false;
    m_controls.clear();
    emit progressChanged();
    // Whoever listens may have closed the screen.
    return !self.isNull();
}

void OfflineFolderFlow::count(qint64 bytes)
{
    ++m_done;
    m_bytesDone += bytes;
    emit progressChanged();
}

QCoro::Task<> OfflineFolderFlow::readKept()
{
    QPointer<OfflineFolderFlow> self(this);
    // A local store object lives in the coroutine's frame and doesn't depend on the screen
    // surviving the wait.
    LocalStore store = m_screen.store();
    QHash<qint64, bool> kept;
    std::optional<QString> failure;
    try {
        auto read = store.foldersKeptOffline();
        kept = co_await read;
    } catch (...) {
        failure = shownFailure(std::current_exception());
        qCInfo(lcScreens, "folders kept offline not readable: %s", qUtf8Printable(*failure));
    }
    if (!self)
        co_return;
    // Until it is read again, no folder is kept in step: the user should know.
    if (failure)
        m_screen.notify(QStringLiteral("Offline-Kopien nicht aktualisiert: %1").arg(*failure));
    // After a failure `kept` is empty, so keepInStep finds nothing to do.
    m_kept = std::move(kept);
    emit keptChanged();
}

QCoro::Task<> OfflineFolderFlow::makeAvailable(SafeFolder folder, bool withSubfolders)
{
    // beginRun refuses without an API client, so past it this pointer is set; holding it keeps the
    // client alive across the waits.
    const std::shared_ptr<ApiClient> client = m_screen.api();
    if (!beginRun())
        co_return;
    QPointer<OfflineFolderFlow> self(this);
    LocalStore store = m_screen.store();

    Tally tally;
    std::exception_ptr error;
    try {
        // The wish to keep the folder is stored before anything is fetched. A cancelled or failed
        // run therefore leaves the folder marked, and a later visit can fetch the rest through
        // keepInStep.
        auto keep = store.keepFolderOffline(folder.id, withSubfolders);
        co_await keep;
        if (!self)
            co_return;
        m_kept.insert(folder.id, withSubfolders);
        emit keptChanged();

        // First the whole tree, so that the bar can say how much is to come.
        QList<QPair<qint64, QList<SafeDocument>>> folders;
        QList<qint64> waiting{folder.id};
        QSet<qint64> seen;
        while (!waiting.isEmpty()) {
            const qint64 id = waiting.takeFirst();
            // A folder reached twice is read and planned only once, which also ends the walk if
            // folders refer to each other.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            // listFolder gets no TransferControl, so a cancel takes effect here, between two
            // folders.
            if (m_cancelled)
                throw CancelledException();
            auto list = client->listFolder(id);
            FolderContents contents = co_await list;
            if (!self)
                co_return;
            // The listings are kept too: the folder can be walked offline.
            if (!contents.incomplete) {
                auto cache =
                    store.cacheFolderContents(id, contents.listing.folders, contents.listing.docs);
                co_await cache;
                if (!self)
                    co_return;
            }
            plan(contents.listing.docs);
            if (withSubfolders) {
                for (const SafeFolder &child : std::as_const(contents.listing.folders))
                    waiting.append(child.id);
            }
            // The documents are moved away last, after caching and planning have read them.
            folders.append({id, std::move(contents.listing.docs)});
            emit progressChanged();
        }
        for (const auto &[id, documents] : std::as_const(folders)) {
            auto step = bringInStep(id, documents, tally);
            co_await step;
            if (!self)
                co_return;
        }
    } catch (...) {
        error = std::current_exception();
    }
    std::optional<QString> failure;
    if (!self || !finishRun(error, failure))
        co_return;

    const QString name = shownText(folder.name);
    // Asked before `failure`, so an error that occurs after the user cancelled is still reported
    // as a cancel.
    if (m_cancelled) {
        m_screen.notify(QStringLiteral("Offline verfügbar machen abgebrochen."));
    } else if (failure) {
        m_screen.notify(
            QStringLiteral("Offline verfügbar machen fehlgeschlagen: %1").arg(*failure));
    } else {
        // m_total already excludes protected documents. With 12 planned, 2 failed and 3 protected
        // without a copy, the text names 10 documents, 3 skipped and 2 failed.
        const int kept = m_total - tally.failed;
        QString text = (kept == 1 ? QStringLiteral("„%1“ ist offline verfügbar: %2 Dokument")
                                  : QStringLiteral("„%1“ ist offline verfügbar: %2 Dokumente"))
                           .arg(name)
                           .arg(kept);
        if (tally.skipped > 0)
            text += QStringLiteral(", %1 passwortgeschützt übersprungen").arg(tally.skipped);
        if (tally.failed > 0)
            text += QStringLiteral(", %1 fehlgeschlagen").arg(tally.failed);
        m_screen.notify(text + u'.');
    }
}

QCoro::Task<> OfflineFolderFlow::keepInStep(qint64 folderId, QList<SafeFolder> parents,
                                            QList<SafeDocument> documents)
{
    // The folder itself counts whatever its flag, a parent only if kept with its sub-folders. With
    // m_kept {5: true, 8: false}, folder 8 and folders below 5 are brought in step, but a folder
    // below 8 is not.
    bool kept = m_kept.contains(folderId);
    for (const SafeFolder &parent : std::as_const(parents))
        kept = kept || m_kept.value(parent.id, false);
    if (!kept || !beginRun(documents))
        co_return;
    QPointer<OfflineFolderFlow> self(this);
    Tally tally;
    std::exception_ptr error;
    try {
        auto step = bringInStep(folderId, documents, tally);
        co_await step;
    } catch (...) {
        error = std::current_exception();
    }
    std::optional<QString> failure;
    if (!self || !finishRun(error, failure))
        co_return;
    // A visit that found everything in step says nothing.
    if (failure)
        m_screen.notify(QStringLiteral("Offline-Kopien nicht aktualisiert: %1").arg(*failure));
    else if (tally.failed > 0)
        m_screen.notify(QStringLiteral("Offline-Kopien: %1 fehlgeschlagen.").arg(tally.failed));
}

QCoro::Task<> OfflineFolderFlow::bringInStep(qint64 folderId, QList<SafeDocument> documents,
                                             Tally &tally)
{
    QPointer<OfflineFolderFlow> self(this);
    const std::shared_ptr<ApiClient> client = m_screen.api();
    LocalStore store = m_screen.store();
    if (!client)
        co_return;

    auto sizesOf = store.offlineCopySizes(documents);
    // The sizes run parallel to `documents` and are read by the same index below; a negative size
    // means there is no copy.
    const QList<qint64> sizes = co_await sizesOf;
    auto previousOf = store.keptDocuments(folderId);
    const QList<SafeDocument> previous = co_await previousOf;
    if (!self)
        co_return;

    // Documents recorded at the last step but absent from the new listing lose their copies. With
    // 1, 2, 3 recorded and 2, 3, 4 listed, the copy of 1 goes and 4 is looked at below.
    QSet<qint64> now;
    for (const SafeDocument &document : std::as_const(documents))
        now.insert(document.id);
    QList<SafeDocument> gone;
    for (const SafeDocument &document : previous) {
        if (!now.contains(document.id))
            gone.append(document);
    }
    if (!gone.isEmpty()) {
        auto remove = store.removeOfflineCopiesOf(gone);
        co_await remove;
        if (!self)
            co_return;
        QHash<qint64, bool> flags;
        for (const SafeDocument &document : std::as_const(gone))
            flags.insert(document.id, false);
        m_screen.listing()->setDownloaded(flags);
    }

    auto fetches = std::make_shared<Fetches>();
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const SafeDocument &document = documents[i];
        // A protected document that already has a copy keeps it, but it is neither refreshed nor
        // counted.
        if (document.hasPassword) {
            if (sizes[i] < 0)
                ++tally.skipped;
            continue;
        }
        // The listing carries no version date: a copy of the listed size
        // counts as current.
        if (sizes[i] == document.fileSize)
            count(document.fileSize);
        else
            fetches->documents.append(document);
    }
    if (!fetches->documents.isEmpty()) {
        if (m_cancelled)
            throw CancelledException();
        // Tasks start at once; each ends only after its transfer has ended.
        std::vector<QCoro::Task<>> running;
        const qsizetype side = std::min<qsizetype>(kFetchesAtOnce, fetches->documents.size());
        for (qsizetype i = 0; i < side; ++i)
            running.push_back(fetchInTurn(fetches));
        // All fetches are awaited before the counters are read, as they share one Fetches object.
        for (QCoro::Task<> &fetch : running)
            co_await fetch;
        // The last commits may still be running after the fetches end, and they too change the
        // counts of fetched and failed.
        auto committing = fetches->waitForCommits(0);
        co_await committing;
        if (!self)
            co_return;
        tally.fetched += fetches->fetched;
        tally.failed += fetches->failed;
        // Only a folder whose every document had its turn counts as in step.
        if (fetches->cancelled || fetches->next < fetches->documents.size())
            throw CancelledException();
    }
    // Written last, so an interrupted step keeps the earlier record. Failed documents are in the
    // list too; their missing or differing size makes the next step try them again.
    auto record = store.setKeptDocuments(folderId, documents);
    co_await record;
}

QCoro::Task<> OfflineFolderFlow::fetchInTurn(std::shared_ptr<Fetches> fetches)
{
    QPointer<OfflineFolderFlow> self(this);
    const std::shared_ptr<ApiClient> client = m_screen.api();
    LocalStore store = m_screen.store();
    // `self` comes first because m_cancelled may not be read once the flow is gone.
    while (self && client && !m_cancelled && !fetches->cancelled &&
           fetches->next < fetches->documents.size()) {
        // Nothing suspends between the loop's test and this step, so no two fetches take the same
        // document.
        const SafeDocument document = fetches->documents[fetches->next++];
        auto control = std::make_shared<TransferControl>();
        // Registered before the transfer starts, so that cancel() and the destructor can reach it.
        m_controls.append(control);
        // What this transfer has added to the bar so far.
        auto shown = std::make_shared<qint64>(0);
        connect(control.get(), &TransferControl::progress, this,
                [this, shown](qint64 done, qint64) {
                    // `done` is a running total, so only the growth is added: reports of 100 and
                    // then 250 add 100 and 150.
                    m_bytesDone += done - *shown;
                    *shown = done;
                    emit progressChanged();
                });
        std::shared_ptr<OfflineCopy> copy;
        try {
            auto begin = store.beginOfflineCopy(document);
            copy = co_await begin;
            auto transfer = client->downloadDocumentTo(document.id, std::nullopt, copy, control);
            co_await transfer;
        } catch (const CancelledException &) {
            fetches->cancelled = true;
            copy.reset();
        } catch (...) {
            // One failed document doesn't end the run; the null copy leads to the count below, and
            // the loop takes the next document.
            ++fetches->failed;
            copy.reset();
            qCInfo(lcScreens, "offline copy not fetched: %s",
                   qUtf8Printable(shownFailure(std::current_exception())));
        }
        if (!self)
            co_return;
        m_controls.removeOne(control);
        if (fetches->cancelled) {
            m_bytesDone -= *shown;
            co_return;
        }
        if (!copy) {
            // Takes back what the transfer showed, since count() adds the full listed size. With
            // 900 shown of 1000 listed, the bar moves by 100 in total.
            m_bytesDone -= *shown;
            count(document.fileSize);
            continue;
        }
        // The commit starts at once and runs beside the next download, so a disk sync doesn't hold
        // up the line.
        fetches->commits.push_back(commitFetched(fetches, document, std::move(copy), *shown));
        // Holds this fetch back while more than kCommitsWaiting commits are queued, which bounds
        // the number of open files.
        auto room = fetches->waitForCommits(kCommitsWaiting);
        co_await room;
    }
}

QCoro::Task<> OfflineFolderFlow::commitFetched(std::shared_ptr<Fetches> fetches,
                                               SafeDocument document,
                                               std::shared_ptr<OfflineCopy> copy,
                                               qint64 shownBytes)
{
    // All parameters are taken by value because fetchInTurn moves on to other documents while this
    // waits. Errors are caught here, so waitForCommits doesn't pass them on to an unrelated fetch.
    QPointer<OfflineFolderFlow> self(this);
    try {
        auto commit = copy->commit();
        co_await commit;
        ++fetches->fetched;
        // The tally belongs to the shared Fetches and is kept up even after the screen has closed;
        // only the mark on the card needs the flow.
        if (self)
            m_screen.listing()->setDownloaded({{document.id, true}});
    } catch (...) {
        ++fetches->failed;
        qCInfo(lcScreens, "offline copy not kept: %s",
               qUtf8Printable(shownFailure(std::current_exception())));
    }
    if (!self)
        co_return;
    // Swaps the bytes reported during the transfer for the listed size, so a kept document and a
    // failed one both add exactly what plan() expected.
    m_bytesDone -= shownBytes;
    count(document.fileSize);
}

QCoro::Task<> OfflineFolderFlow::removeCopies(SafeFolder folder)
{
    QPointer<OfflineFolderFlow> self(this);
    LocalStore store = m_screen.store();
    // Read before the waits and before the entry is removed from m_kept below; it decides whether
    // the walk goes down into sub-folders.
    const bool withSubfolders = m_kept.value(folder.id, false);
    try {
        // The folder and, when kept with them, its sub-folders as last seen.
        QList<qint64> waiting{folder.id};
        QSet<qint64> seen;
        QList<SafeDocument> documents;
        while (!waiting.isEmpty()) {
            const qint64 id = waiting.takeFirst();
            if (seen.contains(id))
                continue;
            seen.insert(id);
            auto kept = store.keptDocuments(id);
            // Joins the recorded documents with those of the cached listing, since either may name
            // some that the other lacks. Duplicates collapse in the `flags` hash further down.
            documents += co_await kept;
            auto cached = store.loadCachedFolderContents(id);
            // The walk uses cached listings, not the server, so it needs no API client.
            const CachedListing listing = co_await cached;
            documents += listing.docs;
            if (withSubfolders) {
                for (const SafeFolder &child : listing.folders)
                    waiting.append(child.id);
            }
            auto forget = store.stopKeepingFolderOffline(id);
            co_await forget;
        }
        auto remove = store.removeOfflineCopiesOf(documents);
        co_await remove;
        if (!self)
            co_return;
        // Sub-folders that were visited lose their own entries as well, even if they had been
        // marked separately.
        for (const qint64 id : std::as_const(seen))
            m_kept.remove(id);
        emit keptChanged();
        QHash<qint64, bool> flags;
        for (const SafeDocument &document : std::as_const(documents))
            flags.insert(document.id, false);
        // Clears the downloaded marks only after the store has removed the copies; an error before
        // this leaves the cards as they were.
        m_screen.listing()->setDownloaded(flags);
        m_screen.notify(
            QStringLiteral("Offline-Kopien von „%1“ entfernt.").arg(shownText(folder.name)));
    } catch (...) {
        if (self)
            m_screen.notify(QStringLiteral("Offline-Kopien entfernen fehlgeschlagen: %1")
                                .arg(shownFailure(std::current_exception())));
    }
}

} // namespace aktenhort
