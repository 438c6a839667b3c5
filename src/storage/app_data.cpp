/*
 * Works out the path of the per-user data folder and, as a separate step, creates that folder;
 * failure of either ends in a StorageException with a message for the user.
 */
#include "storage/app_data.h"

#include "storage/storage_exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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
        const QString generic =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!generic.isEmpty())
            dir = generic + QStringLiteral("/Aktenhort");
    }
    if (dir.isEmpty())
        throw StorageException("Der Datenordner von Aktenhort kann nicht ermittelt werden.");
    return dir;
}

void ensureDataDir(const QString &dataDir)
{
    if (QFileInfo(dataDir).isDir())
        return;
    // The result is ignored because a parent that is still missing makes the mkdir below fail,
    // which reports it.
    QDir().mkpath(QFileInfo(dataDir).absolutePath());
    // mkdir also fails when the folder already exists, so the second isDir check accepts one
    // created since the first.
    if (!QDir().mkdir(dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
        !QFileInfo(dataDir).isDir())
        throw StorageException(
            QStringLiteral("Der Datenordner von Aktenhort kann nicht angelegt werden (%1).")
                .arg(QDir::toNativeSeparators(dataDir))
                .toStdString());
}

} // namespace aktenhort::storage
