#include "storage/worker.h"

#include "storage/offline_files.h"
#include "storage/preference_store.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <mutex>
#include <utility>

namespace aktenhort::storage {

WorkerContext::WorkerContext() = default;
WorkerContext::~WorkerContext() = default;

PreferenceStore &WorkerContext::preferences(const QString &dataDir)
{
    auto it = m_preferences.find(dataDir);
    if (it != m_preferences.end())
        return *it->second;
    auto store = std::make_unique<PreferenceStore>(PreferenceStore::databasePath(dataDir));
    store->open(); // throws; nothing is kept then
    // The first use of a data folder is the program's start: what an
    // earlier run left half-written goes now, not at the first download.
    tidyOfflineFolder(dataDir);
    return *m_preferences.emplace(dataDir, std::move(store)).first->second;
}

void WorkerContext::closeAll()
{
    m_preferences.clear();
}

namespace {

// The one thread that does database and file work. Jobs arrive in a queue of
// our own, guarded by a std::mutex (see util/handoff.h for why not Qt's
// queued calls), and run one after another in the order posted.
class StorageThread final : public QThread {
public:
    StorageThread() { setObjectName(QStringLiteral("aktenhort-storage")); }
    // After wait(): what the thread left behind is ours from here on.
    ~StorageThread() override { std::lock_guard lock(m_mutex); }

    void post(std::function<void(WorkerContext &)> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
    }

protected:
    void run() override
    {
        for (;;) {
            std::function<void(WorkerContext &)> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                // Jobs queued before the stop still run (a write the user
                // just triggered is not lost).
                if (m_jobs.empty())
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job(m_context);
        }
        // The connections close on the thread that opened them.
        m_context.closeAll();
        // Pairs with the destructor's lock (QThread::wait() is invisible to
        // ThreadSanitizer).
        std::lock_guard lock(m_mutex);
    }

private:
    WorkerContext m_context; // used on this thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void(WorkerContext &)>> m_jobs;
    bool m_stopping = false;
};

std::mutex g_mutex;
StorageThread *g_thread = nullptr;

// Called from QCoreApplication's destructor: a QThread destroyed while it
// runs would abort the program.
void stopStorageThread()
{
    StorageThread *thread = nullptr;
    {
        std::lock_guard lock(g_mutex);
        thread = std::exchange(g_thread, nullptr);
    }
    if (!thread)
        return;
    thread->stop();
    thread->wait();
    delete thread;
}

StorageThread *storageThread()
{
    std::lock_guard lock(g_mutex);
    if (!g_thread) {
        if (!QCoreApplication::instance() || QCoreApplication::closingDown())
            throw StorageException(
                "Der Speicherzugriff ist nicht möglich, weil Aktenhort beendet wird.");
        g_thread = new StorageThread;
        g_thread->start();
        qAddPostRoutine(stopStorageThread);
    }
    return g_thread;
}

} // namespace

namespace {

const QEvent::Type kResumeEvent = QEvent::Type(QEvent::registerEventType());

// Resumes one waiter on the thread it lives on, then goes. The wake-up
// event is made under the job's lock, which is taken here before the event
// is looked at, so that ThreadSanitizer sees the hand-off.
class Resumer final : public QObject {
public:
    Resumer(std::coroutine_handle<> waiter, std::shared_ptr<detail::JobDone> done,
            QObject *parent)
        : QObject(parent), m_waiter(waiter), m_done(std::move(done))
    {
    }

    bool event(QEvent *event) override
    {
        m_done->synchronise();
        if (event->type() != kResumeEvent)
            return QObject::event(event);
        deleteLater();
        std::exchange(m_waiter, {}).resume();
        return true;
    }

private:
    std::coroutine_handle<> m_waiter;
    std::shared_ptr<detail::JobDone> m_done;
};

} // namespace

bool detail::JobDone::await_ready() noexcept
{
    std::lock_guard lock(m_mutex);
    return m_fired;
}

bool detail::JobDone::await_suspend(std::coroutine_handle<> waiter)
{
    std::lock_guard lock(m_mutex);
    if (m_fired)
        return false;
    // On the application's thread the application owns it until it has
    // resumed, so a reply that never comes leaves nothing behind.
    QCoreApplication *app = QCoreApplication::instance();
    m_resumer = new Resumer(waiter, shared_from_this(),
                            app && QThread::currentThread() == app->thread() ? app : nullptr);
    return true;
}

void detail::JobDone::synchronise()
{
    std::lock_guard lock(m_mutex);
}

void detail::JobDone::fire()
{
    std::lock_guard lock(m_mutex);
    if (m_fired)
        return;
    m_fired = true;
    if (m_resumer)
        QCoreApplication::postEvent(m_resumer, new QEvent(kResumeEvent), Qt::HighEventPriority);
}

void detail::throwAbandoned()
{
    throw StorageException("Der Speicherzugriff wurde abgebrochen, weil Aktenhort beendet wird.");
}

void detail::post(std::function<void(WorkerContext &)> job)
{
    storageThread()->post(std::move(job));
}

bool detail::tryPost(std::function<void(WorkerContext &)> job)
{
    // Queued under the lock: the thread cannot stop in between, and what it
    // has queued still runs before it ends.
    std::lock_guard lock(g_mutex);
    if (!g_thread)
        return false;
    g_thread->post(std::move(job));
    return true;
}

} // namespace aktenhort::storage
