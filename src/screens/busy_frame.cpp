/*
 * Keeps the count of running flows and the last error, and signals only when busy or the error
 * really changes.
 */
#include "screens/busy_frame.h"

#include "api/envelope.h"

namespace aktenhort {

QString shownFailure(std::exception_ptr error)
{
    const QString text = failureText(std::move(error));
    return text.trimmed().isEmpty() ? QStringLiteral("Unbekannter Fehler.") : text;
}

BusyFrame::BusyFrame(QObject *owner) : QObject(owner), m_owner(owner) {}

void BusyFrame::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void BusyFrame::add(int delta)
{
    const bool was = busy();
    m_running += delta;
    // Two overlapping flows count 0, 1, 2, 1, 0; only the first and last steps emit.
    if (busy() != was)
        emit busyChanged();
}

BusyFrame::Hold::Hold(BusyFrame *frame) : m_frame(frame)
{
    m_frame->add(1);
}

BusyFrame::Hold::~Hold()
{
    if (m_frame)
        m_frame->add(-1);
}

} // namespace aktenhort
