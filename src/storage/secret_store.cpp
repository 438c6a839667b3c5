#include "storage/secret_store.h"

#include "storage/fault_injection.h"
#include "storage/storage_exception.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

#include <memory>

namespace aktenhort::storage {

namespace {

struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, LaterDeleter> makeJob(const QString &service, const QString &key)
{
    std::unique_ptr<JobType, LaterDeleter> job(new JobType(service));
    job->setAutoDelete(false);
    // The token must never end up in a plain settings file.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for its end.
QCoro::Task<void> run(QKeychain::Job *job)
{
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await finished;
}

} // namespace

QString keyringUnavailableMessage()
{
    return QStringLiteral("Der Schlüsselbund des Systems ist nicht erreichbar. Bitte entsperre ihn "
                          "oder starte den Schlüsselbunddienst und versuche es erneut.");
}

SecretStore::SecretStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<SecretRead> SecretStore::read(QString key) const
{
    if (faults::enter(faults::Access::Keyring))
        co_return SecretRead{SecretRead::Status::Unavailable, {}};
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    auto done = run(job.get());
    co_await done;
    switch (job->error()) {
    case QKeychain::NoError:
        co_return SecretRead{SecretRead::Status::Found, job->textData()};
    case QKeychain::EntryNotFound:
        co_return SecretRead{SecretRead::Status::Missing, {}};
    default:
        co_return SecretRead{SecretRead::Status::Unavailable, {}};
    }
}

QCoro::Task<void> SecretStore::write(QString key, QString value) const
{
    if (faults::enter(faults::Access::Keyring))
        throw StorageException(keyringUnavailableMessage().toStdString());
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    auto done = run(job.get());
    co_await done;
    if (job->error() != QKeychain::NoError)
        throw StorageException(keyringUnavailableMessage().toStdString());
}

QCoro::Task<void> SecretStore::remove(QString key) const
{
    if (faults::enter(faults::Access::Keyring))
        throw StorageException(keyringUnavailableMessage().toStdString());
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    auto done = run(job.get());
    co_await done;
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw StorageException(keyringUnavailableMessage().toStdString());
}

} // namespace aktenhort::storage
