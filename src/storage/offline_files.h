#pragma once

#include <QByteArray>
#include <QString>

namespace aktenhort::storage {

// The longest file name, in bytes of UTF-8, that every common file system
// takes (ext4, APFS, NTFS).
inline constexpr int kMaxFileNameBytes = 255;

// "{id}_{name part}": the document's file name made safe to use as one file
// name inside the offline folder. No separators, no control characters, never
// "." or "..", at most kMaxFileNameBytes bytes (cut at a character boundary,
// keeping a short extension). The same input always gives the same name.
QString offlineFileName(qint64 documentId, const QString &originalFilename);

// The offline folder of a data folder, created (user-only) when missing.
// Refuses a folder that is a symbolic link or not a folder at all.
QString ensureOfflineFolder(const QString &dataDir);

// Whether path is a regular file (a symbolic link does not count).
bool isRegularFile(const QString &path);

// Replaces the file at path (in an existing folder) with bytes as one atomic
// step: a temporary file in the same folder is written, synced and renamed
// over the old one. A symbolic link at path is replaced, never written
// through. The file is readable by the user only. Throws StorageException.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace aktenhort::storage
