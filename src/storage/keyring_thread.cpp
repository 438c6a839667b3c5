#include "storage/keyring_thread.h"

#include "storage/storage_exception.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace aktenhort::storage::detail {

namespace {

// Jobs travel in a queue of our own; Qt's queued call only wakes the thread
// (see util/handoff.h).
JobQueue &keyringJobs()
{
    static JobQueue jobs;
    return jobs;
}

// Each wake-up posted below adds one job, so every call finds one.
void runOneJob()
{
    if (std::function<void()> job = keyringJobs().take())
        job();
}

std::mutex g_mutex;
QThread *g_thread = nullptr;
QObject *g_receiver = nullptr; // lives on g_thread; its queued calls run there

// Called from QCoreApplication's destructor: a QThread destroyed while it
// runs would abort the program. Jobs still waiting for the keyring then end
// with the thread.
void stopKeyringThread()
{
    QThread *thread = nullptr;
    QObject *receiver = nullptr;
    {
        std::lock_guard lock(g_mutex);
        thread = std::exchange(g_thread, nullptr);
        receiver = std::exchange(g_receiver, nullptr);
    }
    if (!thread)
        return;
    thread->quit();
    thread->wait();
    delete receiver;
    delete thread;
}

} // namespace

void postToKeyringThread(std::function<void()> job)
{
    std::lock_guard lock(g_mutex);
    if (!g_thread) {
        if (!QCoreApplication::instance() || QCoreApplication::closingDown())
            throw StorageException(
                "Der Schlüsselbund ist nicht erreichbar, weil Aktenhort beendet wird.");
        g_thread = new QThread;
        g_thread->setObjectName(QStringLiteral("aktenhort-keyring"));
        g_receiver = new QObject;
        g_receiver->moveToThread(g_thread);
        g_thread->start();
        qAddPostRoutine(stopKeyringThread);
    }
    keyringJobs().push(std::move(job));
    // Captureless: the call carries no data the sanitizer would see cross.
    QMetaObject::invokeMethod(g_receiver, [] { runOneJob(); }, Qt::QueuedConnection);
}

bool onKeyringThreadNow()
{
    std::lock_guard lock(g_mutex);
    return g_thread && QThread::currentThread() == g_thread;
}

void throwKeyringAbandoned()
{
    throw StorageException("Der Schlüsselbund wurde nicht mehr gefragt, weil Aktenhort beendet wird.");
}

} // namespace aktenhort::storage::detail
