/*
 * Cancelling raises a flag in a shared state that can outlive this object.
 */
#include "http/transfer_control.h"

#include "http/network_thread.h"

namespace aktenhort {

TransferControl::TransferControl(QObject *parent)
    : QObject(parent), m_state(std::make_shared<http::ControlState>())
{
    m_state->owner = this;
}

TransferControl::~TransferControl()
{
    m_state->owner = nullptr;
}

bool TransferControl::isCancelled() const
{
    return m_state->cancelled;
}

void TransferControl::cancel()
{
    // exchange returns the old value, so only the first call reaches wake().
    if (!m_state->cancelled.exchange(true))
        http::detail::wake();
}

} // namespace aktenhort
