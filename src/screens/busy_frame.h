#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace aktenhort {

// The failure's text as screens show it; an empty text would tell the user
// nothing, so it becomes "Unbekannter Fehler.".
QString shownFailure(std::exception_ptr error);

// Thrown where a flow resumes after its owner has gone: it unwinds the flow,
// untouched state and all, to the frame's run(), which ends quietly. Not a
// std::exception, and flows catch nothing themselves (they take failures as
// values through attempt()), so nothing in between can swallow it.
struct ScreenGone {};

// A task's end as a value: its result, or its failure.
template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
    explicit operator bool() const { return !failure; }
};
template <> struct Outcome<void> {
    std::exception_ptr failure;
    explicit operator bool() const { return !failure; }
};

// The one frame of a screen's (or dialog's) flows. It knows whether its owner
// is still shown, counts the flows under way as busy, keeps the failure of
// the last one as the error, and is the only way a flow awaits:
//
//     auto ask = ui->confirm(question);
//     const bool yes = co_await frame.shown(ask);   // ends the flow if gone
//
// A flow thus carries no guard of its own: whatever it touches after an
// await still exists. (Written with GCC 12 in mind: every awaited task is
// named first.)
class BusyFrame : public QObject {
    Q_OBJECT

public:
    // Lives as a child of owner; "still shown" means "owner not destroyed".
    explicit BusyFrame(QObject *owner);

    bool busy() const { return m_running > 0; }
    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);

    // Busy while held; handing it on or dropping it after the owner has gone
    // touches nothing.
    class Hold {
    public:
        explicit Hold(BusyFrame *frame);
        Hold(Hold &&other) noexcept : m_frame(std::exchange(other.m_frame, nullptr)) {}
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        Hold &operator=(Hold &&) = delete;
        ~Hold();

    private:
        QPointer<BusyFrame> m_frame;
    };
    Hold hold() { return Hold(this); }

    // Where a failure goes instead of the frame's error (a notice, say).
    using Report = std::function<void(std::exception_ptr)>;

    // Runs a flow: `work` is a callable returning QCoro::Task<>, kept here
    // until it has ended. "Error cleared, busy on" before it, "busy off,
    // error set on failure" after it; with a report, the failure goes there
    // and the error is left alone. When the owner is gone by then, nothing
    // is touched and nothing is reported.
    template <typename Work> QCoro::Task<> run(Work work, Report report = {});

    template <typename T> class Shown;
    template <typename T> class Attempted;
    // The task's result or failure, once the task has ended; the flow ends
    // there (ScreenGone) when the owner has gone meanwhile.
    template <typename T> Shown<T> shown(QCoro::Task<T> &task) const { return {task, m_owner}; }
    // The same, with the failure as a value for flows that go on after one.
    template <typename T> Attempted<T> attempt(QCoro::Task<T> &task) const
    {
        return {task, m_owner};
    }

signals:
    void busyChanged();
    void errorChanged();

private:
    void add(int delta);

    QPointer<QObject> m_owner;
    int m_running = 0;
    std::optional<QString> m_error;
};

template <typename T> class BusyFrame::Shown {
public:
    Shown(QCoro::Task<T> &task, QPointer<QObject> owner)
        : m_awaiter(task.operator co_await()), m_owner(std::move(owner))
    {}
    bool await_ready() const noexcept { return m_awaiter.await_ready(); }
    void await_suspend(std::coroutine_handle<> flow) noexcept { m_awaiter.await_suspend(flow); }
    T await_resume()
    {
        if (!m_owner)
            throw ScreenGone{};
        return m_awaiter.await_resume();
    }

private:
    decltype(std::declval<QCoro::Task<T> &>().operator co_await()) m_awaiter;
    QPointer<QObject> m_owner;
};

template <typename T> class BusyFrame::Attempted {
public:
    Attempted(QCoro::Task<T> &task, QPointer<QObject> owner) : m_shown(task, std::move(owner)) {}
    bool await_ready() const noexcept { return m_shown.await_ready(); }
    void await_suspend(std::coroutine_handle<> flow) noexcept { m_shown.await_suspend(flow); }
    Outcome<T> await_resume()
    {
        Outcome<T> outcome;
        try {
            if constexpr (std::is_void_v<T>)
                m_shown.await_resume();
            else
                outcome.value.emplace(m_shown.await_resume());
        } catch (const ScreenGone &) {
            throw;
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    }

private:
    Shown<T> m_shown;
};

template <typename Work> QCoro::Task<> BusyFrame::run(Work work, Report report)
{
    const QPointer<BusyFrame> self(this);
    if (!report)
        setError(std::nullopt);
    const Hold busy(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<> task = work();
        co_await shown(task);
    } catch (const ScreenGone &) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure)
        co_return;
    if (report)
        report(failure);
    else
        setError(shownFailure(failure));
}

} // namespace aktenhort
