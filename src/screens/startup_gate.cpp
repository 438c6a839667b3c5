#include "screens/startup_gate.h"

#include "storage/local_store.h"
#include "session/signed_in_session.h"

#include <QPointer>

#include <optional>

namespace aktenhort {

StartupGateState::StartupGateState(QObject *parent) : QObject(parent)
{
    load();
}

StartupGateState::~StartupGateState() = default;

QCoro::Task<> StartupGateState::load()
{
    QPointer<StartupGateState> guard(this);
    std::optional<Session> stored;
    try {
        LocalStore store;
        auto reading = store.loadSession();
        stored = co_await reading;
    } catch (...) {
        // An unreadable sign-in (no keyring, damaged preferences) is treated
        // like none: the user signs in again and it is written afresh.
        stored.reset();
    }
    if (!guard)
        co_return;
    m_signedIn = stored.has_value();
    if (stored)
        m_session = new SignedInSession(stored->baseUrl, stored->token, {}, this);
    m_loaded = true;
    emit loadedChanged();
}

} // namespace aktenhort
