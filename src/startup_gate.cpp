#include "startup_gate.h"

#include "local_store.h"

#include <QPointer>

#include <optional>

namespace aktenhort {

StartupGateState::StartupGateState(QObject *parent) : QObject(parent)
{
    load();
}

QCoro::Task<> StartupGateState::load()
{
    QPointer<StartupGateState> guard(this);
    std::optional<Session> session;
    try {
        LocalStore store;
        session = co_await store.loadSession();
    } catch (...) {
        // An unreadable sign-in (no keyring, damaged preferences) is treated
        // like none: the user signs in again and it is written afresh.
        session.reset();
    }
    if (!guard)
        co_return;
    m_signedIn = session.has_value();
    if (session) {
        m_baseUrl = session->baseUrl;
        m_token = session->token;
    }
    m_loaded = true;
    emit loadedChanged();
}

} // namespace aktenhort
