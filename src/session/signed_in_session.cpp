/*
 * Ends a signed-in session without cutting off its uploads. Signing out clears the stored sign-in,
 * then a detached coroutine waits for the upload queue to drain before it calls logout. An active
 * queue and m_telling both count as pending work; drained() tells that neither is left, and
 * endWhenDrained() deletes the session on it.
 */
#include "session/signed_in_session.h"

#include "api/api_client.h"

#include <QPointer>

#include <functional>

namespace aktenhort {

namespace {

// Holds what it needs by value: it runs on if the session is gone.
QCoro::Task<> tellServer(std::shared_ptr<ApiClient> api, std::shared_ptr<UploadQueue> uploads,
                         QPointer<SignedInSession> session, std::function<void()> told)
{
    auto drained = uploads->drained();
    co_await drained;
    auto logout = api->logout();
    co_await logout;
    // The callback uses the session through a raw pointer, so it may run only while the session
    // still exists.
    if (session)
        told();
}

} // namespace

SignedInSession::SignedInSession(QString baseUrl, QString token, LocalStoreOptions storeOptions,
                                 QObject *parent)
    : QObject(parent), m_baseUrl(baseUrl),
      m_api(std::make_shared<ApiClient>(std::move(baseUrl), std::move(token))),
      m_storeOptions(std::move(storeOptions)), m_uploads(std::make_shared<UploadQueue>(m_api))
{
    // While a sign-out is being told, m_telling keeps this silent; the callback in signOut() emits
    // drained() instead.
    connect(m_uploads.get(), &UploadQueue::changed, this, [this] {
        if (!hasPendingWork())
            emit drained();
    });
}

SignedInSession::~SignedInSession() = default;

QCoro::Task<> SignedInSession::signOut()
{
    const std::shared_ptr<ApiClient> api = m_api;
    const std::shared_ptr<UploadQueue> uploads = m_uploads;
    const QPointer<SignedInSession> self = this;
    auto clear = forget();
    co_await clear;
    if (!self) {
        // Gone meanwhile (its screen ended): the server is still told.
        tellServer(api, uploads, self, {});
        co_return;
    }
    // A second sign-out during the first still clears the store but sends no second logout.
    if (m_telling)
        co_return;
    m_telling = true;
    tellServer(api, uploads, self, [this] {
        m_telling = false;
        if (!hasPendingWork())
            emit drained();
    });
}

bool SignedInSession::hasPendingWork() const
{
    return m_uploads->active() || m_telling;
}

void SignedInSession::endWhenDrained()
{
    if (!hasPendingWork()) {
        delete this;
        return;
    }
    setParent(nullptr);
    // Deferred, because drained() is emitted from the session's own code, which must return before
    // the object goes.
    connect(this, &SignedInSession::drained, this, &QObject::deleteLater,
            Qt::SingleShotConnection);
}

QCoro::Task<> SignedInSession::forget()
{
    LocalStore localStore(m_storeOptions);
    auto clear = localStore.clearSession();
    co_await clear;
}

} // namespace aktenhort
