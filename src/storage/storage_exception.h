#pragma once

#include <stdexcept>

namespace aktenhort {

// A failure of the preference database, the system keyring or the offline
// folder. The text is German and says what the user can do about it.
class StorageException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No space left where the store writes (the database or the offline folder).
class DiskFullException : public StorageException {
public:
    DiskFullException()
        : StorageException("Kein Platz mehr auf dem Datenträger. Gib Speicherplatz frei und "
                           "versuche es erneut.")
    {}
};

} // namespace aktenhort
