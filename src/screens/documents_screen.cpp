/*
 * Holds the address and token of a signed-in session and carries out the sign-out. The server call
 * comes first, then the stored session is removed, and signedOut() goes out only if that removal
 * succeeded and the object still exists.
 */
#include "screens/documents_screen.h"

#include "api_client.h"
#include "local_store.h"
#include "ui/ui_port.h"

#include <QPointer>

#include <optional>

namespace aktenhort {

DocumentsScreenState::DocumentsScreenState(QObject *parent) : QObject(parent) {}

DocumentsScreenState::~DocumentsScreenState() = default;

void DocumentsScreenState::setBaseUrl(const QString &baseUrl)
{
    if (m_baseUrl == baseUrl)
        return;
    m_baseUrl = baseUrl;
    emit baseUrlChanged();
}

void DocumentsScreenState::setToken(const QString &token)
{
    if (m_token == token)
        return;
    m_token = token;
    emit tokenChanged();
}

void DocumentsScreenState::setUiPort(QObject *port)
{
    if (m_uiPortObject == port)
        return;
    m_uiPortObject = port;
    emit uiPortChanged();
}

std::shared_ptr<ApiClient> DocumentsScreenState::api()
{
    if (!m_api)
        m_api = std::make_shared<ApiClient>(m_baseUrl, m_token);
    return m_api;
}

void DocumentsScreenState::logout()
{
    runLogout();
}

QCoro::Task<> DocumentsScreenState::runLogout()
{
    QPointer<DocumentsScreenState> guard(this);
    // The local shared_ptr keeps the client alive during the await, even if this object and its
    // m_api are destroyed meanwhile.
    const std::shared_ptr<ApiClient> client = api();
    co_await client->logout();
    // The stored copy goes even if the screen closed meanwhile.
    std::optional<QString> failure;
    try {
        LocalStore store;
        co_await store.clearSession();
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!guard)
        co_return;
    if (failure) {
        // A destroyed port makes data() null, and dynamic_cast then yields null too, so the notice
        // is skipped.
        if (auto *ui = dynamic_cast<UiPort *>(m_uiPortObject.data()))
            ui->showNotice(QStringLiteral("Abmelden fehlgeschlagen: %1").arg(*failure));
        co_return;
    }
    emit signedOut();
}

} // namespace aktenhort
