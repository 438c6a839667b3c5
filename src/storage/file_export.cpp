#include "storage/file_export.h"

#include "storage/fault_injection.h"
#include "storage/storage_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

namespace aktenhort::storage {

namespace {

constexpr qint64 kBlock = 1024 * 1024;

[[noreturn]] void failExport(const QString &text)
{
    throw StorageException(text.toStdString());
}

// A refused write: a full disk said as such, everything else with the
// system's reason. QSaveFile keeps no error number, so the free space tells.
[[noreturn]] void failWriting(const QSaveFile &file, const QString &target, qint64 needed)
{
    const QStorageInfo volume(QFileInfo(target).absolutePath());
    if (volume.isValid() && volume.bytesAvailable() < needed)
        throw DiskFullException();
    failExport(QStringLiteral("„%1“ konnte nicht geschrieben werden: %2")
             .arg(QFileInfo(target).fileName(), file.errorString()));
}

// A fault a test injected into this step, thrown the way a real one would be.
void injected(const QString &target)
{
    const auto fault = faults::enter(faults::Access::Write);
    if (!fault)
        return;
    if (*fault == faults::Fault::DiskFull)
        throw DiskFullException();
    failExport(QStringLiteral("„%1“ konnte nicht geschrieben werden: Ein-/Ausgabefehler")
             .arg(QFileInfo(target).fileName()));
}

} // namespace

void exportFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        failExport(
            QStringLiteral("Die lokale Kopie kann nicht gelesen werden: %1").arg(in.errorString()));
    const QFileInfo place(target);
    const QString folder = QDir::toNativeSeparators(place.absolutePath());
    if (!QFileInfo(place.absolutePath()).isDir())
        failExport(QStringLiteral("Den Ordner „%1“ gibt es nicht.").arg(folder));

    // Never writes into target itself: without a temporary file beside it
    // (a folder that takes no new files) nothing is saved.
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        if (!QFileInfo(place.absolutePath()).isWritable())
            failExport(QStringLiteral("Keine Schreibrechte im Ordner „%1“.").arg(folder));
        failExport(QStringLiteral("„%1“ konnte nicht angelegt werden: %2")
                 .arg(place.fileName(), out.errorString()));
    }
    QByteArray block;
    qint64 left = in.size();
    while (true) {
        block = in.read(kBlock);
        if (block.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                failExport(QStringLiteral("Die lokale Kopie kann nicht gelesen werden: %1")
                         .arg(in.errorString()));
            break;
        }
        injected(target);
        if (out.write(block) != block.size())
            failWriting(out, target, left);
        left -= block.size();
    }
    injected(target);
    // Flushes, syncs and renames; the temporary file goes when it fails.
    if (!out.commit())
        failWriting(out, target, in.size());
}

} // namespace aktenhort::storage
