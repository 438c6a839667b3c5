/*
 * Keeps the state behind the document list: the folder path, the listing of its last folder, and
 * the loading, offline and error flags. Navigation changes the path first and then calls reload(),
 * which runs load() in the busy frame; load() lets findFolder() get the server's listing or the
 * cached one and passes it to apply(). A generation counter lets loads overlap while the newest
 * alone reaches the screen. Row actions look up the folder or document of a row and give it to a
 * flow object. Where findFolder(), search() and readSort() may outlast the screen, they work on
 * locals or check a QPointer.
 */
#include "screens/documents/documents_screen.h"

#include "util/hidden_characters.h"
#include "api/api_client.h"
#include "build_config.h"
#include "screens/documents/change_flows.h"
#include "screens/documents/offline_folder_flow.h"
#include "screens/documents/opening_flow.h"
#include "screens/documents/sort_preference.h"
#include "screens/documents/upload_flows.h"
#include "screens/screens_log.h"
#include "screens/ui_port.h"
#include "session/signed_in_session.h"
#include "storage/local_store.h"

#include <utility>

namespace aktenhort {

namespace {

// An exception_ptr can't be inspected directly, so the error is thrown again and sorted by its
// handler. It must not be null. An ApiException with status 401 gives true; other statuses and
// other exception types give false.
bool isRefusedSignIn(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &refusal) {
        return refusal.status() == 401;
    } catch (...) {
        return false;
    }
}

// What one load found: the server's listing, or else the cached one.
struct FoundFolder {
    FolderListing listing;
    QList<bool> downloaded;
    bool offline = false;
    bool signInExpired = false;
    std::optional<QString> error;      // for the area when the cached listing is empty
    std::optional<QString> incomplete; // the server's listing lacks later pages
};

// Server first, then the cache. Holds everything by value: a load that has
// been overtaken, or whose screen is gone, still refreshes the cache. Fails
// when neither delivers.
QCoro::Task<FoundFolder> findFolder(std::shared_ptr<ApiClient> client, LocalStore store,
                                    std::optional<qint64> folderId)
{
    // co_await is not allowed inside a catch handler, so the failure is parked here and the cache
    // is read after the block.
    std::exception_ptr failure;
    try {
        auto fetch = client->listFolder(folderId);
        FolderContents fetched = co_await fetch;
        // A listing that lacks later pages must not replace a whole one.
        // Both storage jobs are queued at once, so the cards wait for one
        // trip to the storage thread, not two.
        std::optional<QCoro::Task<>> cache;
        if (!fetched.incomplete)
            cache.emplace(store.cacheFolderContents(folderId, fetched.listing.folders,
                                                    fetched.listing.docs));
        auto flags = store.areDownloaded(fetched.listing.docs);
        // The storage thread takes its jobs in order: once the flags are
        // there, the cache write has ended as well.
        QList<bool> downloaded = co_await flags;
        FoundFolder found;
        // The listing may be moved out now, because the cache job and the flags query above have
        // already been given their parts of it.
        found.listing = std::move(fetched.listing);
        found.downloaded = std::move(downloaded);
        if (cache)
            co_await *cache;
        found.incomplete = std::move(fetched.incomplete);
        co_return found;
    } catch (...) {
        failure = std::current_exception();
    }
    // If this read throws as well, its exception is the one the caller gets, not the server's
    // failure kept above.
    auto read = store.loadCachedFolderContents(folderId);
    const CachedListing cached = co_await read;
    auto flags = store.areDownloaded(cached.docs);
    QList<bool> downloaded = co_await flags;
    FoundFolder found;
    found.listing = cached;
    found.downloaded = std::move(downloaded);
    found.offline = true;
    found.signInExpired = isRefusedSignIn(failure);
    // An empty cached listing could mean an empty folder or one never cached, so the server's
    // failure is passed on to be shown. With entries to show, the failure goes to the log.
    if (cached.isEmpty())
        found.error = shownFailure(failure);
    else
        qCInfo(lcScreens, "listing not fetched, the cached one is shown: %s",
               qUtf8Printable(shownFailure(failure)));
    co_return found;
}

} // namespace

DocumentsScreenState::DocumentsScreenState(QObject *parent)
    : ScreenState(parent), m_listing(new ListingModel(this)),
      m_opening(std::make_unique<OpeningFlow>(*this)),
      m_changes(std::make_unique<ChangeFlows>(*this)),
      m_uploads(std::make_unique<UploadFlows>(*this)),
      m_offlineFolders(new OfflineFolderFlow(*this)), m_search(new SearchResults(this))
{
    // The listing marks kept folders by id alone, so the keys of the kept map are enough.
    connect(m_offlineFolders, &OfflineFolderFlow::keptChanged, this, [this] {
        const QList<qint64> ids = m_offlineFolders->kept().keys();
        m_listing->setKeptFolders(QSet<qint64>(ids.cbegin(), ids.cend()));
    });
    // subtitle() and listState() are computed from the counts, so their change signals must be
    // sent from here. listState() also depends on the loading flag and the error, hence the two
    // connections below.
    connect(m_listing, &ListingModel::countsChanged, this, [this] {
        emit subtitleChanged();
        emit listStateChanged();
    });
    connect(this, &DocumentsScreenState::loadingChanged, this,
            &DocumentsScreenState::listStateChanged);
    connect(this, &ScreenState::errorChanged, this, &DocumentsScreenState::listStateChanged);
}

// Child objects are deleted later, in the QObject destructor, so the session can still be called
// here. A session that has since been given another parent is left alone.
DocumentsScreenState::~DocumentsScreenState()
{
    // Its uploads go on after the screen; the session ends once they have.
    if (m_session && m_session->parent() == this)
        m_session->endWhenDrained();
}

void DocumentsScreenState::setSession(SignedInSession *session)
{
    if (m_session == session)
        return;
    // The session is stored before the signal and the three reads below, since these get client,
    // store and address through m_session. Setting null starts no load and leaves the shown
    // listing as it is.
    m_session = session;
    if (session)
        session->setParent(this);
    emit sessionChanged();
    if (session) {
        m_offlineFolders->readKept();
        readSort();
        reload();
    }
}

QString DocumentsScreenState::sortKey() const
{
    return sortKeyName(m_sort.key);
}

void DocumentsScreenState::setSort(const QString &key, bool descending)
{
    // Set even when the order stays the same: choosing the current order is a choice too, and a
    // stored order that arrives later must not replace it.
    m_sortChosen = true;
    // An unknown key falls back to the server's order but keeps the direction: setSort("xyz",
    // true) gives Server, descending.
    const SortOrder chosen{sortKeyNamed(key).value_or(SortKey::Server), descending};
    if (chosen == m_sort)
        return;
    applySort(chosen);
    if (m_session)
        writeSortOrder(m_session->storeOptions(), m_session->baseUrl(), chosen);
}

void DocumentsScreenState::applySort(SortOrder order)
{
    m_sort = order;
    m_listing->setSortOrder(order.key, order.descending);
    emit sortChanged();
}

QCoro::Task<> DocumentsScreenState::readSort()
{
    if (!m_session)
        co_return;
    // The screen may be destroyed while the read is under way. self is null then, and it is tested
    // before a member is touched.
    QPointer<DocumentsScreenState> self(this);
    auto read = readSortOrder(m_session->storeOptions(), m_session->baseUrl());
    const std::optional<SortOrder> stored = co_await read;
    // A choice made while the read ran stays.
    if (self && !m_sortChosen && stored)
        applySort(*stored);
}

std::shared_ptr<ApiClient> DocumentsScreenState::api() const
{
    return m_session ? m_session->api() : nullptr;
}

// Without a session the caller gets a default-constructed store, while api() gives null; flows
// that need the server stop at the null client.
LocalStore DocumentsScreenState::store() const
{
    return m_session ? m_session->store() : LocalStore();
}

std::optional<qint64> DocumentsScreenState::currentFolderId() const
{
    // The root has no id of its own; nullopt stands for it in requests, cache lookups and
    // m_shownFolder.
    if (m_folderPath.isEmpty())
        return std::nullopt;
    return m_folderPath.last().id;
}

QString DocumentsScreenState::aboutText()
{
    return QStringLiteral("Offline-Client für den Quendix-Aktenhort (%1).")
        .arg(QString::fromUtf8(build::productWebAddress));
}

QString DocumentsScreenState::title() const
{
    return m_folderPath.isEmpty() ? QStringLiteral("Dokumente") : shownText(m_folderPath.last().name);
}

QString DocumentsScreenState::subtitle() const
{
    // Must come before the offline check: findFolder() sets the expired flag only together with
    // offline, so the other order would hide this text.
    if (m_signInExpired)
        return QStringLiteral("Anmeldung abgelaufen");
    if (m_offline)
        return QStringLiteral("Offline · zuletzt bekannter Stand");
    const int total = m_listing->totalCount();
    // With a filter both counts are shown, such as "3 von 12 Einträgen"; without one, the total
    // alone.
    if (!m_filterText.isEmpty())
        return QStringLiteral("%1 von %2 Einträgen").arg(m_listing->shownCount()).arg(total);
    return total == 1 ? QStringLiteral("1 Eintrag") : QStringLiteral("%1 Einträge").arg(total);
}

QString DocumentsScreenState::listState() const
{
    const bool empty = m_listing->totalCount() == 0;
    // Loading and error take over the area only while there are no entries. A reload over 12
    // entries stays "list", even if it fails.
    if (m_loading && empty)
        return QStringLiteral("loading");
    if (hasError() && empty)
        return QStringLiteral("error");
    if (!empty)
        return QStringLiteral("list");
    return QStringLiteral("empty");
}

void DocumentsScreenState::setFilterText(const QString &text)
{
    if (m_filterText == text)
        return;
    m_filterText = text;
    m_listing->setFilter(text);
    emit filterTextChanged();
    // Needed even if the counts stay the same, because subtitle() switches its wording when a
    // filter is set or cleared.
    emit subtitleChanged();
}

void DocumentsScreenState::notify(const QString &text)
{
    if (UiPort *ui = port())
        ui->showNotice(text);
}

BusyFrame::Report DocumentsScreenState::failureNotice(QString prefix)
{
    // The prefix is captured by value because the report runs later, when failureNotice() has long
    // returned.
    return [this, prefix](std::exception_ptr failure) {
        notify(prefix + shownFailure(std::move(failure)));
    };
}

void DocumentsScreenState::setOffline(bool offline, bool signInExpired)
{
    // Both flags share one signal, so a change in either must pass. If the screen is already
    // offline and the next load gets a 401, offline stays true but the expired flag flips, and the
    // title line has to follow.
    if (m_offline == offline && m_signInExpired == signInExpired)
        return;
    m_offline = offline;
    m_signInExpired = signInExpired;
    m_listing->setOffline(offline);
    emit offlineChanged();
    emit subtitleChanged();
}

void DocumentsScreenState::apply(const FolderListing &listing, const QList<bool> &downloaded,
                                 bool offline, bool signInExpired, std::optional<qint64> folderId)
{
    QHash<qint64, bool> flags;
    // The loop stops at the shorter list; a document without a flag gets no entry in the hash.
    for (qsizetype i = 0; i < listing.docs.size() && i < downloaded.size(); ++i)
        flags.insert(listing.docs[i].id, downloaded[i]);
    m_listing->setDownloaded(flags);
    // The second argument says whether the same folder is listed again. The outer optional is
    // empty before the first listing, the inner one at the root. So the first load of the root
    // gives false, and a refresh there compares nullopt with nullopt and gives true.
    m_listing->setListing(listing, m_shownFolder && *m_shownFolder == folderId);
    m_shownFolder = folderId;
    setOffline(offline, signInExpired);
}

// ---- loading --------------------------------------------------------------------

void DocumentsScreenState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void DocumentsScreenState::refresh()
{
    reload();
}

QCoro::Task<> DocumentsScreenState::reload()
{
    // Shown in the empty area by load(); over a listing, as a notice.
    return frame().run(
        [this]() -> QCoro::Task<> {
            auto task = load();
            co_await frame().shown(task);
        },
        [this](std::exception_ptr failure) {
            if (m_listing->totalCount() > 0)
                notify(QStringLiteral("Fehler: %1").arg(shownFailure(std::move(failure))));
        });
}

QCoro::Task<> DocumentsScreenState::load()
{
    // Without a session the load ends before it touches any state, the loading flag included.
    const std::shared_ptr<ApiClient> client = api();
    if (!client)
        co_return;
    const BusyFrame::Hold busy = frame().hold();
    // Marks this load as the newest. If load 1 is still waiting when a folder is opened, load 2
    // raises the counter; load 1 then finds 1 != 2 and returns, its failure unreported and the
    // loading flag left for load 2 to clear.
    const quint64 generation = ++m_generation;
    // Taken before the wait, because the path can change while the listing is fetched and apply()
    // must record the folder that was asked for.
    const std::optional<qint64> folderId = currentFolderId();
    setLoading(true);
    setError(std::nullopt);
    auto find = findFolder(client, store(), folderId);
    // attempt() gives back a failure as a value, so the loading flag can be cleared below before
    // the exception goes on.
    const Outcome<FoundFolder> found = co_await frame().attempt(find);
    // Only the newest load decides what is shown.
    if (generation != m_generation)
        co_return;
    if (found) {
        apply(found.value->listing, found.value->downloaded, found.value->offline,
              found.value->signInExpired, folderId);
        setError(found.value->error);
    }
    // For a found listing this follows apply() and setError(), so listState() goes from "loading"
    // straight to its final value and doesn't pass through "empty".
    setLoading(false);
    // A folder kept offline follows what the server now shows.
    if (found && !found.value->offline && !found.value->incomplete) {
        // The root has no id and is skipped. Cached and incomplete listings are kept out above,
        // since a document missing from them may still exist on the server.
        if (const std::optional<qint64> id = currentFolderId())
            m_offlineFolders->keepInStep(*id, m_folderPath, found.value->listing.docs);
    }
    if (found && found.value->incomplete)
        notify(QStringLiteral("Nicht alle Einträge konnten geladen werden: %1")
                   .arg(*found.value->incomplete));
    if (!found) {
        // Neither the server nor the local copy: an empty area must not
        // claim that the folder is empty.
        if (m_listing->totalCount() == 0)
            setError(shownFailure(found.failure));
        // Thrown on so that the caller can report it: reload() with its notice, the change flows
        // with their own prefix.
        std::rethrow_exception(found.failure);
    }
}

// ---- navigation -----------------------------------------------------------------

QCoro::Task<> DocumentsScreenState::openFolder(SafeFolder folder)
{
    // The path has to change before reload(), because load() takes the folder to fetch from its
    // last entry. The path stays changed if that load fails.
    m_folderPath.append(std::move(folder));
    setFilterText(QString());
    emit folderChanged();
    return reload();
}

bool DocumentsScreenState::goUp()
{
    if (m_folderPath.isEmpty())
        return false;
    // Same order as in openFolder(): path, filter, signal, load. The result tells whether there
    // was a level to leave, not whether the load succeeds.
    m_folderPath.removeLast();
    setFilterText(QString());
    emit folderChanged();
    reload();
    return true;
}

// ---- signing out ----------------------------------------------------------------

void DocumentsScreenState::logout()
{
    runLogout(true);
}

void DocumentsScreenState::signInAgain()
{
    runLogout(false);
}

QCoro::Task<> DocumentsScreenState::runLogout(bool tellServer)
{
    return frame().run(
        [this, tellServer]() -> QCoro::Task<> {
            SignedInSession *session = m_session;
            // A second request while the first is still waiting ends here without a notice.
            if (!session || m_signingOut)
                co_return;
            m_signingOut = true;
            // Read before the wait, while the session is sure to exist; signInRequested() needs
            // the address afterwards.
            const QString baseUrl = session->baseUrl();
            auto signOut = tellServer ? session->signOut() : session->forget();
            // With a plain co_await a failure would skip the reset below, and m_signingOut would
            // then block every later attempt.
            const Outcome<void> done = co_await frame().attempt(signOut);
            m_signingOut = false;
            if (!done)
                std::rethrow_exception(done.failure);
            if (tellServer)
                emit signedOut();
            else
                emit signInRequested(baseUrl);
        },
        failureNotice(QStringLiteral("Abmelden fehlgeschlagen: ")));
}

// ---- the flows ------------------------------------------------------------------

void DocumentsScreenState::activate(int row)
{
    // A row that holds neither a folder nor a document does nothing.
    if (const auto folder = m_listing->folderAt(row))
        openFolder(*folder);
    else if (const auto document = m_listing->documentAt(row))
        openOrDownload(*document);
}

QCoro::Task<> DocumentsScreenState::openOrDownload(SafeDocument document)
{
    return m_opening->open(std::move(document));
}

void DocumentsScreenState::saveAs(int row)
{
    if (!m_listing->data(m_listing->index(row), ListingModel::TapEnabledRole).toBool())
        return;
    if (const auto document = m_listing->documentAt(row))
        saveDocumentAs(*document);
}

QCoro::Task<> DocumentsScreenState::saveDocumentAs(SafeDocument document)
{
    return m_opening->saveAs(std::move(document));
}

void DocumentsScreenState::createFolder()
{
    if (!m_offline)
        createFolderFlow();
}

QCoro::Task<> DocumentsScreenState::createFolderFlow()
{
    return m_changes->createFolder();
}

void DocumentsScreenState::clearLocalData()
{
    m_changes->clearLocalData();
}

void DocumentsScreenState::keepOffline(int row, bool withSubfolders)
{
    // Keeping a folder needs the server and is refused offline; removing copies, below, has no
    // such check.
    if (const std::optional<SafeFolder> folder = m_listing->folderAt(row); folder && !m_offline)
        m_offlineFolders->makeAvailable(*folder, withSubfolders);
}

void DocumentsScreenState::removeOfflineCopies(int row)
{
    if (const std::optional<SafeFolder> folder = m_listing->folderAt(row))
        m_offlineFolders->removeCopies(*folder);
}

void DocumentsScreenState::searchEverywhere(const QString &text)
{
    search(text);
}

QCoro::Task<> DocumentsScreenState::search(QString text)
{
    // Paths are looked up for the first folders only: each costs a walk
    // through the cached listings.
    constexpr int kMaxResults = 200;
    constexpr int kMaxPaths = 20;
    QPointer<DocumentsScreenState> self(this);
    // The query doubles as the search's mark: after waiting, a search whose text is no longer the
    // current query gives up.
    m_search->begin(text);
    // The store is copied into the coroutine, so the lookups below don't touch the screen, which
    // may be gone by then.
    LocalStore local = store();
    QList<SearchResults::Result> results;
    try {
        auto find = local.searchCachedListings(text, kMaxResults);
        const QList<FoundDocument> found = co_await find;
        // The results show at once; their folders' paths follow.
        for (const FoundDocument &document : found)
            results.append({document, {}, !document.folderId});
        if (!self || m_search->query() != text)
            co_return;
        // A copy is passed because the loop below goes on filling in the list. Documents at the
        // root have their place known already, as they need no path; the others get theirs in the
        // loop.
        m_search->setResults(results);
        QHash<qint64, QList<SafeFolder>> paths;
        for (SearchResults::Result &result : results) {
            const std::optional<qint64> folder = result.found.folderId;
            if (!folder)
                continue;
            // The limit counts different folders, not results. With results from 25 folders, the
            // first 20 are looked up, and results that share one of these reuse its path.
            if (!paths.contains(*folder) && paths.size() < kMaxPaths) {
                auto walk = local.cachedFolderPath(*folder);
                paths.insert(*folder, co_await walk);
            }
            // A folder beyond the limit gets a path of one step with its id and no name, enough to
            // open it; openSearchResult() fills in a name.
            result.path = paths.value(*folder, {SafeFolder{*folder, QString()}});
            result.placeKnown = true;
        }
    } catch (...) {
        // A failure is logged, not reported to the user; whatever was collected until then is
        // still shown below.
        qCInfo(lcScreens, "search in the cached listings failed: %s",
               qUtf8Printable(shownFailure(std::current_exception())));
    }
    // Only the newest search shows.
    if (!self || m_search->query() != text)
        co_return;
    m_search->setResults(std::move(results));
}

void DocumentsScreenState::openSearchResult(int row)
{
    const SearchResults::Result *result = m_search->at(row);
    if (!result)
        return;
    // Worked on as a copy, so the names filled in here don't change the search results.
    QList<SafeFolder> path = result->path;
    for (SafeFolder &folder : path) {
        if (folder.name.isEmpty())
            folder.name = QStringLiteral("Ordner");
    }
    // Replaces the whole path instead of adding to it, so goUp() then climbs through the found
    // document's folders and not back to where the search began.
    m_folderPath = path;
    m_focusDocumentId = result->found.document.id;
    emit focusDocumentChanged();
    setFilterText(QString());
    emit folderChanged();
    reload();
}

void DocumentsScreenState::documentFocused()
{
    // Ids below zero mean that no document is waiting for focus, so a repeated call sends no
    // second signal.
    if (m_focusDocumentId < 0)
        return;
    m_focusDocumentId = -1;
    emit focusDocumentChanged();
}

int DocumentsScreenState::rowOfDocument(qint64 documentId) const
{
    // Goes through the listing's current rows; folder rows give no document and are passed over.
    for (int row = 0; row < m_listing->rowCount(); ++row) {
        if (const std::optional<SafeDocument> document = m_listing->documentAt(row);
            document && document->id == documentId)
            return row;
    }
    return -1;
}

int DocumentsScreenState::rowOfEntry(const QString &kind, qint64 id) const
{
    // Any kind other than "folder" is looked up as a document. The two are searched apart, so a
    // folder and a document with the same id aren't mixed up.
    if (kind != u"folder")
        return rowOfDocument(id);
    for (int row = 0; row < m_listing->rowCount(); ++row) {
        if (const std::optional<SafeFolder> folder = m_listing->folderAt(row);
            folder && folder->id == id)
            return row;
    }
    return -1;
}

void DocumentsScreenState::deleteEntry(int row)
{
    if (const auto folder = m_listing->folderAt(row)) {
        // Folders are held back by the offline flag, documents by the model's own role for the
        // row. The question to the user comes later, in the flow.
        if (!m_offline)
            m_changes->deleteFolder(*folder);
    } else if (const auto document = m_listing->documentAt(row)) {
        if (m_listing->data(m_listing->index(row), ListingModel::DeleteAvailableRole).toBool())
            m_changes->deleteDocument(*document);
    }
}

void DocumentsScreenState::longPress(int row)
{
    // The model decides whether the gesture counts for this row, so there is no separate offline
    // check here.
    if (!m_listing->data(m_listing->index(row), ListingModel::LongPressEnabledRole).toBool())
        return;
    if (const auto folder = m_listing->folderAt(row))
        m_changes->deleteFolder(*folder);
    else if (const auto document = m_listing->documentAt(row))
        m_uploads->showVersionHistory(*document);
}

void DocumentsScreenState::showHistory(int row)
{
    if (!m_listing->data(m_listing->index(row), ListingModel::HistoryAvailableRole).toBool())
        return;
    if (const auto document = m_listing->documentAt(row))
        m_uploads->showVersionHistory(*document);
}

void DocumentsScreenState::upload()
{
    if (!m_offline)
        showUploadChooser();
}

QCoro::Task<> DocumentsScreenState::showUploadChooser()
{
    return m_uploads->chooseUpload();
}

QCoro::Task<> DocumentsScreenState::uploadFiles()
{
    return m_uploads->uploadFiles();
}

void DocumentsScreenState::uploadDropped(const QList<QUrl> &urls)
{
    if (m_offline)
        return;
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    if (!paths.isEmpty())
        m_uploads->uploadPaths(paths, true);
}

QCoro::Task<std::optional<QString>> DocumentsScreenState::promptVersionNote()
{
    return m_uploads->promptVersionNote();
}

} // namespace aktenhort
