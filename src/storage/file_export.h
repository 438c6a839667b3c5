#pragma once

#include <QString>

namespace aktenhort::storage {

// Copies the file at source to target, a place the user chose outside the
// offline folder. The bytes go into a temporary file beside target that
// replaces it in one rename only once all of them are on the disk, so target
// is never left half written; on failure the temporary file is removed and
// an older file at target stays as it was. Blocks: call it off the UI thread.
// Throws StorageException (DiskFullException when the disk is full), its
// text saying what the user can do.
void exportFile(const QString &source, const QString &target);

} // namespace aktenhort::storage
