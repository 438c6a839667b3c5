#pragma once

// The file side of a transfer: reading its request body, writing its
// download into a target. Each runs on a thread of its own, so a slow disk,
// a stalled mount or a body that takes long to build holds up only its own
// transfer. Bytes pass through a buffer of at most kPumpCapacity. The
// network thread never waits for the file side: when the buffer is empty
// (sending) or full (receiving) it pauses that transfer in curl, and the
// pump asks it to resume once the file side has caught up.

#include "http/request_body.h"
#include "util/byte_sink.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace aktenhort::http::detail {

constexpr qint64 kPumpCapacity = 4 * 1024 * 1024;

class Pump : public std::enable_shared_from_this<Pump> {
public:
    virtual ~Pump();
    Pump(const Pump &) = delete;
    Pump &operator=(const Pump &) = delete;

    // Network thread: the transfer is over. The file side stops after the
    // step it is in and lets go of its file there, not on this thread.
    void abandon();
    // Network thread: true once after the file side caught up with a
    // transfer that it had paused (or failed meanwhile).
    bool takeResume();
    // What the file side threw, or null.
    std::exception_ptr failure() const;

    // When quitting: waits at most timeout for every file side to end. One
    // stuck in a system call is left behind.
    static void waitForAll(std::chrono::milliseconds timeout);

protected:
    Pump() = default;
    // Starts the file side's thread, which runs work().
    void launch();
    // On the file side's thread; returns when done or abandoned, throws to
    // fail the transfer.
    virtual void work() = 0;
    // With m_mutex held: marks a paused transfer for resuming; true when
    // the network thread must be woken for it (after unlocking).
    bool releaseNetwork();
    // With m_mutex held: throws what the file side threw.
    void rethrowFailure() const;

    mutable std::mutex m_mutex; // guards the members of this class and of subclasses
    std::condition_variable m_changed;
    bool m_abandoned = false;
    bool m_networkPaused = false;
    std::deque<QByteArray> m_blocks; // buffered bytes, oldest first
    qint64 m_buffered = 0;           // in m_blocks and, while written, out of it

private:
    void run();

    std::exception_ptr m_failure;
    std::atomic<bool> m_resume{false};
};

// A request body read ahead on its own thread.
class BodyPump final : public Pump {
public:
    // Prepares the body and reads ahead on the new thread.
    static std::shared_ptr<BodyPump> start(std::unique_ptr<RequestBody> body);

    // Whether size() and contentType() are known.
    bool prepared() const;
    qint64 size() const;
    QByteArray contentType() const;

    // Network thread: copies up to max bytes into buffer and returns their
    // count, 0 at the end of the body, -1 when none are there yet (the
    // transfer pauses until takeResume()). Throws what the body threw.
    qint64 take(char *buffer, qint64 max);
    // Network thread: from the first byte again (a redirect sends it anew).
    void rewind();

private:
    explicit BodyPump(std::unique_ptr<RequestBody> body) : m_body(std::move(body)) {}
    void work() override;

    std::unique_ptr<RequestBody> m_body; // the file side's until work() takes it
    bool m_prepared = false;
    qint64 m_size = 0;
    QByteArray m_contentType;
    bool m_end = false;       // every byte is in m_blocks
    quint64 m_generation = 0; // counts rewinds; older reads are dropped
    bool m_rewindWanted = false;
    qint64 m_frontTaken = 0; // bytes of m_blocks.front() already taken
};

// A download written into its target on its own thread.
class SinkPump final : public Pump {
public:
    static std::shared_ptr<SinkPump> start(std::shared_ptr<ByteSink> target);

    // Network thread: takes the bytes, or returns false when the buffer is
    // full (the transfer pauses until takeResume() and offers them again).
    // Throws what the target threw.
    bool put(const char *data, qint64 size);
    // Network thread: the body is complete.
    void close();
    // Whether every byte reached the target after close().
    bool drained() const;

private:
    explicit SinkPump(std::shared_ptr<ByteSink> target) : m_target(std::move(target)) {}
    void work() override;

    std::shared_ptr<ByteSink> m_target; // the file side's until work() takes it
    bool m_closed = false;
    bool m_drained = false;
};

} // namespace aktenhort::http::detail
