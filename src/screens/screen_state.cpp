#include "screens/screen_state.h"

#include "screens/ui_port.h"

namespace aktenhort {

QString shownFailure(std::exception_ptr error)
{
    const QString text = failureText(std::move(error));
    return text.trimmed().isEmpty() ? QStringLiteral("Unbekannter Fehler.") : text;
}

ScreenState::ScreenState(QObject *parent) : QObject(parent) {}

ScreenState::~ScreenState() = default;

void ScreenState::setUiPort(QObject *port)
{
    if (m_uiPortObject == port)
        return;
    m_uiPortObject = port;
    emit uiPortChanged();
}

UiPort *ScreenState::port() const
{
    return dynamic_cast<UiPort *>(m_uiPortObject.data());
}

void ScreenState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void ScreenState::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

} // namespace aktenhort
