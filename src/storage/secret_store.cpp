/*
 * Reads, writes and deletes single secrets in the system keyring through QtKeychain. Each public
 * method first asks the fault injection, then gives onKeyringThread() a lambda that starts the
 * matching helper coroutine. The helper creates one job, waits for its finished signal and
 * translates the job's error code. An unreachable keyring is a status when reading but a
 * StorageException when writing or removing.
 */
#include "storage/secret_store.h"

#include "storage/fault_injection.h"
#include "storage/keyring_thread.h"
#include "storage/storage_exception.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

#include <memory>

namespace aktenhort::storage {

namespace {

// The coroutine may resume from inside the job's finished signal. Deleting the job there would
// destroy the sender during its own signal, so the deletion is left to the event loop.
struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, LaterDeleter> makeJob(const QString &service, const QString &key)
{
    std::unique_ptr<JobType, LaterDeleter> job(new JobType(service));
    // A job deletes itself after finishing by default, but its error and text are read after that
    // point, so the unique_ptr must be the one owner.
    job->setAutoDelete(false);
    // The token must never end up in a plain settings file.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for its end.
QCoro::Task<void> run(QKeychain::Job *job)
{
    // The wait is set up before start(), so a job that finishes at once is not missed.
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await finished;
}

// The jobs themselves, on the keyring thread.
QCoro::Task<SecretRead> readHere(QString service, QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, key);
    auto done = run(job.get());
    co_await done;
    // Missing and Unavailable stay apart so that a caller does not take a locked keyring for one
    // without the entry.
    switch (job->error()) {
    case QKeychain::NoError:
        co_return SecretRead{SecretRead::Status::Found, job->textData()};
    case QKeychain::EntryNotFound:
        co_return SecretRead{SecretRead::Status::Missing, {}};
    default:
        co_return SecretRead{SecretRead::Status::Unavailable, {}};
    }
}

QCoro::Task<void> writeHere(QString service, QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(service, key);
    job->setTextData(value);
    auto done = run(job.get());
    co_await done;
    if (job->error() != QKeychain::NoError)
        throw StorageException(keyringUnavailableMessage().toStdString());
}

QCoro::Task<void> removeHere(QString service, QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, key);
    auto done = run(job.get());
    co_await done;
    // An entry that is already gone counts as removed, so removing twice succeeds.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw StorageException(keyringUnavailableMessage().toStdString());
}

} // namespace

QString keyringUnavailableMessage()
{
    return QStringLiteral("Der Schlüsselbund des Systems ist nicht erreichbar. Bitte entsperre ihn "
                          "oder starte den Schlüsselbunddienst und versuche es erneut.");
}

SecretStore::SecretStore(QString service) : m_service(std::move(service)) {}

// A fault on purpose is counted here, on the caller's thread, so that the
// order of operations a test counts is the order they were asked for.
QCoro::Task<SecretRead> SecretStore::read(QString key) const
{
    if (faults::enter(faults::Access::Keyring))
        co_return SecretRead{SecretRead::Status::Unavailable, {}};
    // The lambda copies service and key, and readHere() takes them by value into its own coroutine
    // frame, so they remain valid across its suspension.
    auto job = onKeyringThread([service = m_service, key] { return readHere(service, key); });
    co_return co_await job;
}

QCoro::Task<void> SecretStore::write(QString key, QString value) const
{
    // Thrown inside a coroutine, this reaches the caller when the task is awaited, not at the call
    // itself.
    if (faults::enter(faults::Access::Keyring))
        throw StorageException(keyringUnavailableMessage().toStdString());
    auto job = onKeyringThread(
        [service = m_service, key, value] { return writeHere(service, key, value); });
    co_await job;
}

QCoro::Task<void> SecretStore::remove(QString key) const
{
    if (faults::enter(faults::Access::Keyring))
        throw StorageException(keyringUnavailableMessage().toStdString());
    auto job = onKeyringThread([service = m_service, key] { return removeHere(service, key); });
    co_await job;
}

} // namespace aktenhort::storage
