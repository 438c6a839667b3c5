#include "storage/app_data.h"

#include "local_store.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace aktenhort::storage {

QString appDataDir()
{
    QString dir;
    if (!QCoreApplication::applicationName().isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) {
        // Without an application name Qt hands out the folder shared by
        // every program.
        const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!generic.isEmpty())
            dir = generic + QStringLiteral("/Aktenhort");
    }
    if (dir.isEmpty())
        throw StorageException("Der Datenordner von Aktenhort kann nicht ermittelt werden.");
    return dir;
}

} // namespace aktenhort::storage
