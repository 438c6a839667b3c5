#include "storage/worker.h"

#include "storage/preference_store.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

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
    return *m_preferences.emplace(dataDir, std::move(store)).first->second;
}

void WorkerContext::closeAll()
{
    m_preferences.clear();
}

namespace {

// The one thread that does database and file work. Jobs arrive as queued
// calls on `receiver`, so they run one after another in the order posted.
class StorageThread final : public QThread {
public:
    StorageThread()
    {
        setObjectName(QStringLiteral("aktenhort-storage"));
        receiver = new QObject;
        receiver->moveToThread(this);
    }
    ~StorageThread() override { delete receiver; }

    QObject *receiver = nullptr;
    WorkerContext context;

protected:
    void run() override
    {
        exec();
        // Jobs queued before the quit still run (a write the user just
        // triggered is not lost), then the connections close on this thread.
        QCoreApplication::sendPostedEvents();
        context.closeAll();
    }
};

QMutex g_mutex;
StorageThread *g_thread = nullptr;

// Called from QCoreApplication's destructor: a QThread destroyed while it
// runs would abort the program.
void stopStorageThread()
{
    StorageThread *thread = nullptr;
    {
        QMutexLocker lock(&g_mutex);
        thread = std::exchange(g_thread, nullptr);
    }
    if (!thread)
        return;
    thread->quit();
    thread->wait();
    delete thread;
}

StorageThread *storageThread()
{
    QMutexLocker lock(&g_mutex);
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

void detail::throwAbandoned()
{
    throw StorageException("Der Speicherzugriff wurde abgebrochen, weil Aktenhort beendet wird.");
}

namespace {

void queue(StorageThread *thread, std::function<void(WorkerContext &)> job)
{
    WorkerContext *context = &thread->context;
    QMetaObject::invokeMethod(
        thread->receiver, [context, job = std::move(job)]() { job(*context); },
        Qt::QueuedConnection);
}

} // namespace

void detail::post(std::function<void(WorkerContext &)> job)
{
    queue(storageThread(), std::move(job));
}

bool detail::tryPost(std::function<void(WorkerContext &)> job)
{
    // Queued under the lock: the thread cannot stop in between, and what it
    // has queued still runs before it ends.
    QMutexLocker lock(&g_mutex);
    if (!g_thread)
        return false;
    queue(g_thread, std::move(job));
    return true;
}

} // namespace aktenhort::storage
