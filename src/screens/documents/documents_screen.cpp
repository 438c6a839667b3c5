#include "screens/documents/documents_screen.h"

#include "api/api_client.h"
#include "build_config.h"
#include "storage/local_store.h"
#include "session/signed_in_session.h"
#include "screens/ui_port.h"

#include <utility>

namespace aktenhort {

namespace {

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

} // namespace

DocumentsScreenState::DocumentsScreenState(QObject *parent)
    : ScreenState(parent), m_listing(new ListingModel(this))
{
    // The first frame shows the progress indicator until the first listing.
    m_loadRunning = true;
    setBusy(true);
    connect(m_listing, &ListingModel::countsChanged, this, [this] {
        emit subtitleChanged();
        emit listStateChanged();
    });
    connect(this, &ScreenState::busyChanged, this, &DocumentsScreenState::listStateChanged);
    connect(this, &ScreenState::errorChanged, this, &DocumentsScreenState::listStateChanged);
    // Uploads go into the folder that is current when each one starts.
    connect(this, &DocumentsScreenState::folderChanged, this, [this] {
        if (m_session)
            m_session->uploads()->setCurrentFolder(currentFolderId());
    });
}

DocumentsScreenState::~DocumentsScreenState() = default;

void DocumentsScreenState::setSession(SignedInSession *session)
{
    if (m_session == session)
        return;
    m_session = session;
    if (session)
        session->setParent(this);
    emit sessionChanged();
    if (session)
        runLoad(true);
}

std::shared_ptr<ApiClient> DocumentsScreenState::api() const
{
    return m_session ? m_session->api() : nullptr;
}

LocalStore DocumentsScreenState::store() const
{
    return m_session ? m_session->store() : LocalStore();
}

std::optional<qint64> DocumentsScreenState::currentFolderId() const
{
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
    return m_folderPath.isEmpty() ? QStringLiteral("Dokumente") : m_folderPath.last().name;
}

QString DocumentsScreenState::subtitle() const
{
    if (m_signInExpired)
        return QStringLiteral("Anmeldung abgelaufen");
    if (m_offline)
        return QStringLiteral("Offline · zuletzt bekannter Stand");
    const int total = m_listing->totalCount();
    if (!m_filterText.isEmpty())
        return QStringLiteral("%1 von %2 Einträgen").arg(m_listing->shownCount()).arg(total);
    return total == 1 ? QStringLiteral("1 Eintrag") : QStringLiteral("%1 Einträge").arg(total);
}

QString DocumentsScreenState::listState() const
{
    const bool empty = m_listing->totalCount() == 0;
    if (busy() && empty)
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
    emit subtitleChanged();
}

void DocumentsScreenState::notify(const QString &text)
{
    if (UiPort *ui = port())
        ui->showNotice(text);
}

void DocumentsScreenState::setOffline(bool offline, bool signInExpired)
{
    if (m_offline == offline && m_signInExpired == signInExpired)
        return;
    m_offline = offline;
    m_signInExpired = signInExpired;
    m_listing->setOffline(offline);
    emit offlineChanged();
    emit subtitleChanged();
}

void DocumentsScreenState::apply(const FolderListing &listing, const QList<bool> &downloaded,
                                 bool offline, bool signInExpired, std::optional<QString> error)
{
    QHash<qint64, bool> flags;
    for (qsizetype i = 0; i < listing.docs.size() && i < downloaded.size(); ++i)
        flags.insert(listing.docs[i].id, downloaded[i]);
    m_listing->setDownloaded(flags);
    m_listing->setListing(listing);
    setOffline(offline, signInExpired);
    setError(std::move(error));
}

// ---- loading --------------------------------------------------------------------

void DocumentsScreenState::setLoadRunning(bool running)
{
    m_loadRunning = running;
    setBusy(m_loadRunning || m_flows > 0);
}

void DocumentsScreenState::beginFlow()
{
    ++m_flows;
    setBusy(true);
}

void DocumentsScreenState::endFlow()
{
    m_flows = qMax(0, m_flows - 1);
    setBusy(m_loadRunning || m_flows > 0);
}

void DocumentsScreenState::refresh()
{
    runLoad(true);
}

QCoro::Task<> DocumentsScreenState::load()
{
    auto task = runLoad(false);
    co_await task;
}

QCoro::Task<> DocumentsScreenState::runLoad(bool reportFailure)
{
    QPointer<DocumentsScreenState> guard(this);
    const std::shared_ptr<ApiClient> client = api();
    if (!client)
        co_return;
    const quint64 generation = ++m_generation;
    const std::optional<qint64> folderId = currentFolderId();
    LocalStore localStore = store();
    // Only the newest load decides what is shown; an older one that ends
    // later still refreshes the cache.
    const auto current = [&] { return guard && generation == m_generation; };
    setLoadRunning(true);
    setError(std::nullopt);

    std::exception_ptr failure;
    try {
        auto fetch = client->listFolder(folderId);
        const FolderContents fetched = co_await fetch;
        // A listing that lacks later pages must not replace a whole one.
        // Both storage jobs are queued at once, so the cards wait for one
        // trip to the storage thread, not two.
        std::optional<QCoro::Task<>> cache;
        if (!fetched.incomplete)
            cache.emplace(localStore.cacheFolderContents(folderId, fetched.listing.folders,
                                                         fetched.listing.docs));
        auto flags = localStore.areDownloaded(fetched.listing.docs);
        // The storage thread takes its jobs in order: once the flags are
        // there, the cache write has ended as well.
        const QList<bool> downloaded = co_await flags;
        if (cache)
            co_await *cache;
        if (current()) {
            apply(fetched.listing, downloaded, false, false, std::nullopt);
            if (fetched.incomplete)
                notify(QStringLiteral("Nicht alle Einträge konnten geladen werden: %1")
                           .arg(*fetched.incomplete));
        }
    } catch (...) {
        failure = std::current_exception();
    }

    std::exception_ptr fallbackFailure;
    if (failure) {
        try {
            auto read = localStore.loadCachedFolderContents(folderId);
            const CachedListing cached = co_await read;
            auto flags = localStore.areDownloaded(cached.docs);
            const QList<bool> downloaded = co_await flags;
            if (current()) {
                std::optional<QString> error;
                if (cached.isEmpty())
                    error = shownFailure(failure);
                apply(cached, downloaded, true, isRefusedSignIn(failure), std::move(error));
            }
        } catch (...) {
            fallbackFailure = std::current_exception();
        }
    }
    if (!current())
        co_return;
    setLoadRunning(false);
    if (fallbackFailure) {
        // Neither the server nor the local copy: an empty area must not
        // claim that the folder is empty.
        if (m_listing->totalCount() == 0)
            setError(shownFailure(fallbackFailure));
        else if (reportFailure)
            notify(QStringLiteral("Fehler: %1").arg(shownFailure(fallbackFailure)));
        if (!reportFailure)
            std::rethrow_exception(fallbackFailure);
    }
}

// ---- navigation -----------------------------------------------------------------

void DocumentsScreenState::activate(int row)
{
    if (const auto folder = m_listing->folderAt(row))
        openFolder(*folder);
    else if (const auto document = m_listing->documentAt(row))
        openOrDownload(*document);
}

QCoro::Task<> DocumentsScreenState::openFolder(SafeFolder folder)
{
    m_folderPath.append(std::move(folder));
    setFilterText(QString());
    emit folderChanged();
    auto task = runLoad(true);
    co_await task;
}

bool DocumentsScreenState::goUp()
{
    if (m_folderPath.isEmpty())
        return false;
    m_folderPath.removeLast();
    setFilterText(QString());
    emit folderChanged();
    runLoad(true);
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
    QPointer<DocumentsScreenState> guard(this);
    QPointer<SignedInSession> session = m_session;
    if (!session || m_signingOut)
        co_return;
    m_signingOut = true;
    const QString baseUrl = session->baseUrl();
    std::optional<QString> failure;
    try {
        auto signOut = tellServer ? session->signOut() : session->forget();
        co_await signOut;
    } catch (...) {
        failure = shownFailure(std::current_exception());
    }
    if (!guard)
        co_return;
    m_signingOut = false;
    if (failure) {
        notify(QStringLiteral("Abmelden fehlgeschlagen: %1").arg(*failure));
        co_return;
    }
    if (tellServer)
        emit signedOut();
    else
        emit signInRequested(baseUrl);
}

} // namespace aktenhort
