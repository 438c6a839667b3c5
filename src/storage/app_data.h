#pragma once

#include <QString>

namespace aktenhort::storage {

// The per-user application data folder (QStandardPaths::AppDataLocation),
// named after the application (and organisation) name that main sets. Without
// an application name it is a folder "Aktenhort" in the generic data folder,
// never the generic folder itself. Throws StorageException when the platform
// names no folder at all. Call it on the thread of the QCoreApplication.
QString appDataDir();

// Creates the data folder when it is missing (its parents as usual, the
// folder itself readable by the user only: it holds the user's listings).
// Throws StorageException when that fails.
void ensureDataDir(const QString &dataDir);

} // namespace aktenhort::storage
