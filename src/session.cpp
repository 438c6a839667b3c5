/*
 * Signs a session out in two steps: the stored sign-in is cleared first, and once that has
 * succeeded a detached coroutine makes the logout call.
 */
#include "session.h"

#include "api_client.h"

namespace aktenhort {

namespace {

// Holds the client by value: it runs on after the session is gone.
QCoro::Task<> tellServer(std::shared_ptr<ApiClient> api)
{
    auto logout = api->logout();
    co_await logout;
}

} // namespace

SignedInSession::SignedInSession(QString baseUrl, QString token, LocalStoreOptions storeOptions,
                                 QObject *parent)
    : QObject(parent), m_baseUrl(baseUrl),
      m_api(std::make_shared<ApiClient>(std::move(baseUrl), std::move(token))),
      m_storeOptions(std::move(storeOptions))
{}

SignedInSession::~SignedInSession() = default;

QCoro::Task<> SignedInSession::signOut()
{
    // Taken before the wait, because the session may be destroyed while the store is being cleared
    // and its members could then not be read.
    const std::shared_ptr<ApiClient> api = m_api;
    auto clear = forget();
    co_await clear;
    tellServer(api);
}

QCoro::Task<> SignedInSession::forget()
{
    LocalStore localStore(m_storeOptions);
    auto clear = localStore.clearSession();
    co_await clear;
}

} // namespace aktenhort
