#pragma once

#include "api/envelope.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace aktenhort {

class UiPort;

// The failure's text as screens show it; an empty text would tell the user
// nothing, so it becomes "Unbekannter Fehler.".
QString shownFailure(std::exception_ptr error);

// What every screen state has: a busy flag, the error of its last flow, and
// the UI port through which its flows ask the user.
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

    bool busy() const { return m_busy; }
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    const std::optional<QString> &errorText() const { return m_error; }

    QObject *uiPort() const { return m_uiPortObject; }
    void setUiPort(QObject *port);
    // The port, or nullptr while none is set.
    UiPort *port() const;

signals:
    void busyChanged();
    void errorChanged();
    void uiPortChanged();

protected:
    void setBusy(bool busy);
    void setError(std::optional<QString> error);

    // Runs a flow's work between "error cleared, busy on" and "busy off,
    // error set on failure". `work` is a callable returning QCoro::Task<>;
    // it is kept here until the work has ended. When the state is gone by
    // then, nothing is touched. The work itself checks its own guard after
    // each of its awaits before it changes the state.
    template <typename Work> QCoro::Task<> runBusy(Work work);

private:
    bool m_busy = false;
    std::optional<QString> m_error;
    QPointer<QObject> m_uiPortObject;
};

template <typename Work> QCoro::Task<> ScreenState::runBusy(Work work)
{
    QPointer<ScreenState> guard(this);
    setError(std::nullopt);
    setBusy(true);
    std::optional<QString> failure;
    try {
        // Named first: GCC 12 mishandles temporaries inside a suspending co_await.
        QCoro::Task<> task = work();
        co_await task;
    } catch (...) {
        failure = shownFailure(std::current_exception());
    }
    if (!guard)
        co_return;
    if (failure)
        setError(std::move(failure));
    setBusy(false);
}

} // namespace aktenhort
