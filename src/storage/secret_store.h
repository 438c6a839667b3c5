#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace aktenhort::storage {

// The product's entry name in the system keyring.
inline constexpr const char *kKeyringService = "Aktenhort";

// The text of every failure to reach the system keyring.
QString keyringUnavailableMessage();

struct SecretRead {
    enum class Status { Found, Missing, Unavailable };
    Status status = Status::Missing;
    QString value;
};

// The system keyring (Secret Service, Windows Credential Manager, macOS
// Keychain) through QtKeychain. Never falls back to a plain-text file. The
// jobs run on the keyring thread (storage/keyring_thread.h) and complete on
// the calling thread, which needs an event loop.
class SecretStore {
public:
    explicit SecretStore(QString service);

    // Never throws: an unreachable keyring is reported as Unavailable.
    QCoro::Task<SecretRead> read(QString key) const;
    // Throw StorageException with keyringUnavailableMessage() on failure.
    QCoro::Task<void> write(QString key, QString value) const;
    // A missing entry is no failure.
    QCoro::Task<void> remove(QString key) const;

private:
    QString m_service;
};

} // namespace aktenhort::storage
