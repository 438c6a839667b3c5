#include "storage/keyring_thread.h"

#include "storage/storage_exception.h"

#include <QCoreApplication>
#include <QEvent>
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

const QEvent::Type kRunJobEvent = QEvent::Type(QEvent::registerEventType());

// Lives on the keyring thread and runs one job per wake-up event. The event
// is made under the job queue's lock and looked at only after taking that
// lock: so the sanitizer sees the hand-off, which Qt's own event queue hides.
class Receiver final : public QObject {
public:
    bool event(QEvent *event) override
    {
        keyringJobs().synchronise();
        if (event->type() != kRunJobEvent)
            return QObject::event(event);
        // Each wake-up posted below adds one job.
        keyringJobs().runOldest();
        return true;
    }
};

std::mutex g_keyringMutex;
QThread *g_keyringThread = nullptr;
QObject *g_receiver = nullptr; // lives on g_keyringThread; its events run there

// Called from QCoreApplication's destructor: a QThread destroyed while it
// runs would abort the program. Jobs still waiting for the keyring then end
// with the thread.
void stopKeyringThread()
{
    QThread *thread = nullptr;
    QObject *receiver = nullptr;
    {
        std::lock_guard lock(g_keyringMutex);
        thread = std::exchange(g_keyringThread, nullptr);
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
    std::lock_guard lock(g_keyringMutex);
    if (!g_keyringThread) {
        if (!QCoreApplication::instance() || QCoreApplication::closingDown())
            throw StorageException(
                "Der Schlüsselbund ist nicht erreichbar, weil Aktenhort beendet wird.");
        g_keyringThread = new QThread;
        g_keyringThread->setObjectName(QStringLiteral("aktenhort-keyring"));
        g_receiver = new Receiver;
        g_receiver->moveToThread(g_keyringThread);
        g_keyringThread->start();
        qAddPostRoutine(stopKeyringThread);
    }
    QObject *receiver = g_receiver;
    keyringJobs().push(std::move(job), [receiver] {
        QCoreApplication::postEvent(receiver, new QEvent(kRunJobEvent));
    });
}

bool onKeyringThreadNow()
{
    std::lock_guard lock(g_keyringMutex);
    return g_keyringThread && QThread::currentThread() == g_keyringThread;
}

void throwKeyringAbandoned()
{
    throw StorageException("Der Schlüsselbund wurde nicht mehr gefragt, weil Aktenhort beendet wird.");
}

} // namespace aktenhort::storage::detail
