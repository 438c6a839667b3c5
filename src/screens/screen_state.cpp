/*
 * Forwards the busy frame's signals as the screen's own and keeps the UI port as a weakly held
 * QObject.
 */
#include "screens/screen_state.h"

#include "screens/ui_port.h"

namespace aktenhort {

ScreenState::ScreenState(QObject *parent) : QObject(parent), m_frame(new BusyFrame(this))
{
    connect(m_frame, &BusyFrame::busyChanged, this, &ScreenState::busyChanged);
    connect(m_frame, &BusyFrame::errorChanged, this, &ScreenState::errorChanged);
}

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
    // Also null when the object set does not implement UiPort or has since been destroyed.
    return dynamic_cast<UiPort *>(m_uiPortObject.data());
}

} // namespace aktenhort
