/*
 * Passes bytes between the network thread and one detached thread per pump, through a queue of
 * blocks guarded by m_mutex. launch() starts run(), which calls the subclass's work() and keeps
 * what it throws for the network thread. The file side sleeps on m_changed; the network side
 * instead notes in m_networkPaused that it found no bytes or no room. releaseNetwork() turns that
 * note into a resume flag, and wake() follows after the mutex is released. Slow calls on the body
 * or target run without the mutex.
 */
#include "http/file_pump.h"

#include "http/network_thread.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace aktenhort::http::detail {

namespace {

// Reads of a body in blocks of this size: few calls, little waiting.
constexpr qint64 kReadBlock = 512 * 1024;

// The file sides still running. Never destroyed: one stuck in a system call
// may outlive the program's static objects.
struct LiveThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

LiveThreads &liveThreads()
{
    static auto *live = new LiveThreads;
    return *live;
}

} // namespace

Pump::~Pump() = default;

void Pump::launch()
{
    LiveThreads &live = liveThreads();
    {
        std::lock_guard lock(live.mutex);
        // Counted before the thread exists, so waitForAll() cannot see zero while a thread is
        // about to start.
        ++live.count;
    }
    try {
        // The thread shares ownership, so the pump outlives a transfer that lets go of it early.
        // shared_from_this() needs an existing owner, which is why start() builds the shared_ptr
        // before calling launch().
        std::thread([self = shared_from_this()]() mutable {
            self->run();
            // The last owner may be this thread: the file closes here.
            self.reset();
            LiveThreads &live = liveThreads();
            std::unique_lock lock(live.mutex);
            --live.count;
            // The lock passes to the runtime, which frees it and notifies only after the thread's
            // thread-local objects are destroyed. A waiter that sees zero therefore knows the
            // threads are practically gone.
            std::notify_all_at_thread_exit(live.ended, std::move(lock));
        }).detach();
    } catch (...) {
        std::lock_guard lock(live.mutex);
        // No thread came into being; without this step waitForAll() would sit out its whole
        // timeout.
        --live.count;
        throw;
    }
}

void Pump::run()
{
    try {
        work();
    } catch (...) {
        std::lock_guard lock(m_mutex);
        // An exception leaving a thread's function would end the program, so it is kept for the
        // network thread to rethrow.
        m_failure = std::current_exception();
    }
    // The network thread looks at how it ended.
    wake();
}

void Pump::waitForAll(std::chrono::milliseconds timeout)
{
    LiveThreads &live = liveThreads();
    std::unique_lock lock(live.mutex);
    live.ended.wait_for(lock, timeout, [&live] { return live.count == 0; });
}

void Pump::abandon()
{
    std::lock_guard lock(m_mutex);
    m_abandoned = true;
    m_changed.notify_all();
}

bool Pump::takeResume()
{
    // Reads and clears in one step, so a resume set at the same moment is either returned now or
    // left for the next call.
    return m_resume.exchange(false);
}

std::exception_ptr Pump::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

bool Pump::releaseNetwork()
{
    if (!m_networkPaused)
        return false;
    m_networkPaused = false;
    m_resume = true;
    return true;
}

void Pump::rethrowFailure() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

// --- Request bodies ---

std::shared_ptr<BodyPump> BodyPump::start(std::unique_ptr<RequestBody> body)
{
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<BodyPump> pump(new BodyPump(std::move(body)));
    pump->launch();
    return pump;
}

bool BodyPump::prepared() const
{
    std::lock_guard lock(m_mutex);
    return m_prepared;
}

qint64 BodyPump::size() const
{
    std::lock_guard lock(m_mutex);
    return m_size;
}

QByteArray BodyPump::contentType() const
{
    std::lock_guard lock(m_mutex);
    return m_contentType;
}

void BodyPump::work()
{
    // Held by a local, the body is destroyed on this thread however work() ends, by return or by
    // exception.
    const std::unique_ptr<RequestBody> body = std::move(m_body);
    body->prepare();
    {
        // Size and type are set under the same lock as m_prepared, so whoever sees prepared() as
        // true reads final values.
        std::lock_guard lock(m_mutex);
        m_size = body->size();
        m_contentType = body->contentType();
        m_prepared = true;
    }
    wake();

    // The rewind this thread has carried out last. If rewind() raises m_generation from 0 to 1
    // during a read, the block still belongs to 0 and is dropped; the next pass rewinds and reads
    // as 1.
    quint64 generation = 0;
    for (;;) {
        qint64 want = 0;
        bool rewind = false;
        {
            std::unique_lock lock(m_mutex);
            // After the end of the body the thread keeps waiting here, because a redirect may
            // still ask for a rewind; abandon() lets it go.
            m_changed.wait(lock, [this] {
                return m_abandoned || m_rewindWanted || (!m_end && m_buffered < kPumpCapacity);
            });
            if (m_abandoned)
                return;
            if (m_rewindWanted) {
                m_rewindWanted = false;
                rewind = true;
                generation = m_generation;
            }
            // Keeps the buffer within its limit: with 4,000,000 of 4,194,304 bytes filled, only
            // 194,304 are read. It is never zero, as the wait requires room and a rewind has
            // emptied the buffer.
            want = std::min(kReadBlock, kPumpCapacity - m_buffered);
        }
        if (rewind)
            body->rewind();
        QByteArray block(want, Qt::Uninitialized);
        block.truncate(body->read(block.data(), want));
        bool resume = false;
        {
            std::lock_guard lock(m_mutex);
            if (generation != m_generation)
                continue; // read before a rewind: the bytes go again later
            if (block.isEmpty()) {
                m_end = true;
            } else {
                m_buffered += block.size();
                m_blocks.push_back(std::move(block));
            }
            // Needed at the end of the body too: a paused take() must run again to return 0.
            resume = releaseNetwork();
        }
        if (resume)
            wake();
    }
}

qint64 BodyPump::take(char *buffer, qint64 max)
{
    std::lock_guard lock(m_mutex);
    // A failure goes ahead of bytes still buffered, so they are not sent.
    rethrowFailure();
    if (m_blocks.empty()) {
        if (m_end)
            return 0;
        // Noted under the lock that found the queue empty; otherwise a block could arrive in
        // between and nobody would resume the transfer.
        m_networkPaused = true;
        return -1;
    }
    qint64 copied = 0;
    // With max 100 and blocks of 60 and 80 bytes, the first is copied whole and dropped, then 40
    // of the second. m_frontTaken is then 40, and the next call starts there.
    while (copied < max && !m_blocks.empty()) {
        const QByteArray &front = m_blocks.front();
        const qint64 take = std::min(max - copied, front.size() - m_frontTaken);
        std::memcpy(buffer + copied, front.constData() + m_frontTaken, size_t(take));
        copied += take;
        m_frontTaken += take;
        if (m_frontTaken == front.size()) {
            m_blocks.pop_front();
            m_frontTaken = 0;
        }
    }
    m_buffered -= copied;
    m_changed.notify_all();
    return copied;
}

void BodyPump::rewind()
{
    std::lock_guard lock(m_mutex);
    m_blocks.clear();
    m_frontTaken = 0;
    m_buffered = 0;
    // Without this a body already read to its end would not be read again.
    m_end = false;
    ++m_generation;
    m_rewindWanted = true;
    m_changed.notify_all();
}

// --- Download targets ---

std::shared_ptr<SinkPump> SinkPump::start(std::shared_ptr<ByteSink> target)
{
    std::shared_ptr<SinkPump> pump(new SinkPump(std::move(target)));
    pump->launch();
    return pump;
}

bool SinkPump::put(const char *data, qint64 size)
{
    std::lock_guard lock(m_mutex);
    rethrowFailure();
    // An empty buffer takes any block, so a large one cannot wait forever.
    if (m_buffered > 0 && m_buffered + size > kPumpCapacity) {
        // Nothing has been taken: with 4,190,000 bytes buffered, a block of 16,384 would pass
        // 4,194,304, so the caller must offer all of it again.
        m_networkPaused = true;
        return false;
    }
    // Copies the bytes, so the caller's buffer is free again on return.
    m_blocks.emplace_back(data, size);
    m_buffered += size;
    m_changed.notify_all();
    return true;
}

void SinkPump::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

bool SinkPump::drained() const
{
    std::lock_guard lock(m_mutex);
    return m_drained;
}

void SinkPump::work()
{
    const std::shared_ptr<ByteSink> target = std::move(m_target);
    for (;;) {
        std::deque<QByteArray> blocks;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_abandoned || m_closed || !m_blocks.empty(); });
            if (m_abandoned)
                return;
            // Reached without being abandoned, so close() was called and no block is left. Blocks
            // queued before close() are written first.
            if (m_blocks.empty()) {
                m_drained = true;
                return;
            }
            // Takes the whole queue at once, so put() can go on filling the empty one during the
            // writes.
            blocks.swap(m_blocks);
        }
        // The blocks still count against the buffer until they are written.
        qint64 written = 0;
        for (const QByteArray &block : blocks) {
            target->write(block.constData(), block.size());
            written += block.size();
        }
        bool resume = false;
        {
            std::lock_guard lock(m_mutex);
            // Room is given back for the batch as a whole, so a paused transfer resumes after its
            // last block is written.
            m_buffered -= written;
            resume = releaseNetwork();
        }
        if (resume)
            wake();
    }
}

} // namespace aktenhort::http::detail
