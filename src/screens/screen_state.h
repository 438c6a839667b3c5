#pragma once

#include "screens/busy_frame.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace aktenhort {

class UiPort;

// What every screen state has: the busy frame of its flows (busy, and the
// error of its last flow) and the UI port through which its flows ask the user.
class ScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    // A QObject that implements UiPort (QmlUiPort in the app, a script in tests).
    Q_PROPERTY(QObject *uiPort READ uiPort WRITE setUiPort NOTIFY uiPortChanged)

public:
    explicit ScreenState(QObject *parent = nullptr);
    ~ScreenState() override;

    bool busy() const { return m_frame->busy(); }
    QString error() const { return m_frame->error().value_or(QString()); }
    bool hasError() const { return m_frame->error().has_value(); }
    const std::optional<QString> &errorText() const { return m_frame->error(); }

    QObject *uiPort() const { return m_uiPortObject; }
    void setUiPort(QObject *port);
    // The port, or nullptr while none is set.
    UiPort *port() const;

    BusyFrame &frame() const { return *m_frame; }

signals:
    void busyChanged();
    void errorChanged();
    void uiPortChanged();

protected:
    void setError(std::optional<QString> error) { m_frame->setError(std::move(error)); }

    // The frame's run with the error as the failure's place.
    template <typename Work> QCoro::Task<> runBusy(Work work)
    {
        return m_frame->run(std::move(work));
    }

private:
    BusyFrame *m_frame;
    QPointer<QObject> m_uiPortObject;
};

} // namespace aktenhort
