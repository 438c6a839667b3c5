#include "screens/startup_gate.h"

#include "screens/screens_log.h"
#include "session/signed_in_session.h"
#include "storage/local_store.h"

#include <optional>

namespace aktenhort {

Q_LOGGING_CATEGORY(lcScreens, "aktenhort.screens", QtWarningMsg)

StartupGateState::StartupGateState(QObject *parent) : QObject(parent)
{
    load();
}

StartupGateState::~StartupGateState() = default;

QCoro::Task<> StartupGateState::load()
{
    return m_frame->run([this]() -> QCoro::Task<> {
        LocalStore store;
        auto read = store.loadSession();
        // An unreadable sign-in (no keyring, damaged preferences) is treated
        // like none: the user signs in again and it is written afresh.
        const Outcome<std::optional<Session>> stored = co_await m_frame->attempt(read);
        if (!stored)
            qCInfo(lcScreens, "stored sign-in not readable: %s",
                   qUtf8Printable(shownFailure(stored.failure)));
        const std::optional<Session> session = stored ? *stored.value : std::nullopt;
        m_signedIn = session.has_value();
        if (session)
            m_session = new SignedInSession(session->baseUrl, session->token, {}, this);
        m_loaded = true;
        emit loadedChanged();
    });
}

} // namespace aktenhort
