#pragma once

#include <QObject>

#include <atomic>
#include <memory>

namespace aktenhort {

class TransferControl;

namespace http {

// What the network thread and a TransferControl share. The counters and the
// flags are written on the network thread; owner is touched on the UI
// thread only.
struct ControlState {
    std::atomic<bool> cancelled{false};
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    // A progress report is waiting on the UI thread; later figures join it.
    std::atomic<bool> reportQueued{false};
    TransferControl *owner = nullptr;
};

} // namespace http

// Progress and cancelling of one transfer. The caller makes it on the UI
// thread and hands it to a call of ApiClient:
//
//   auto control = std::make_shared<TransferControl>();
//   connect(control.get(), &TransferControl::progress, ...);
//   auto upload = api->uploadDocument(..., control);
//   co_await upload;
//
// Dropping the object neither cancels nor disturbs the call.
class TransferControl : public QObject {
    Q_OBJECT
public:
    explicit TransferControl(QObject *parent = nullptr);
    ~TransferControl() override;

    bool isCancelled() const;
    const std::shared_ptr<http::ControlState> &state() const { return m_state; }

public slots:
    // At any time on the UI thread: a running call stops and fails with
    // CancelledException, a call started later fails at once without
    // sending anything, a call that has finished keeps its result.
    void cancel();

signals:
    // Bytes sent (uploads) or received (downloads) so far, against the
    // total (0 while unknown). About 20 a second at most, and, when the call
    // succeeds, a last one with done == total before it completes.
    void progress(qint64 done, qint64 total);

private:
    std::shared_ptr<http::ControlState> m_state;
};

} // namespace aktenhort
