#pragma once

#include "api/api_client.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <exception>
#include <optional>

namespace aktenhort::test {

// What a call ended with: its value or its failure.
template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
};

template <> struct Outcome<void> {
    std::exception_ptr error;
    bool finished = false;
};

namespace detail {

template <typename T> QCoro::Task<void> capture(QCoro::Task<T> task, Outcome<T> *outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            outcome->value = co_await task;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
}

} // namespace detail

// Runs a call to its end, spinning the event loop (QCoro::waitFor of QCoro
// 0.8 never returns when the task throws).
template <typename T> Outcome<T> finish(QCoro::Task<T> task, int timeoutMs = 20000)
{
    Outcome<T> outcome;
    auto runner = detail::capture(std::move(task), &outcome);
    if (!QTest::qWaitFor([&] { return outcome.finished; }, timeoutMs))
        qFatal("a call did not finish within %d ms", timeoutMs);
    return outcome;
}

// The failure as the given exception type, or none when it is another one.
template <typename E> std::optional<E> failureAs(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

inline QByteArray dumped(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

} // namespace aktenhort::test
