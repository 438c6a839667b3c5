#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <mutex>

namespace aktenhort::storage {

// The longest file name, in bytes of UTF-8, that every common file system
// takes (ext4, APFS, NTFS).
inline constexpr int kMaxFileNameBytes = 255;

// How offline file names were made. Copies made before characters that
// hide text were replaced keep their names and are still found.
enum class FileNameRule { Current, KeepingHiddenCharacters };

// "{id}_{name part}": the document's file name made safe to use as one file
// name inside the offline folder. No separators, no control characters, no
// characters that hide text (hidesText), never "." or "..", at most
// kMaxFileNameBytes bytes (cut at a character boundary, keeping a short
// extension). The same input always gives the same name.
QString offlineFileName(qint64 documentId, const QString &originalFilename,
                        FileNameRule rule = FileNameRule::Current);

// The document's file name made safe as one file name by the rules above,
// without the id: what a save dialog suggests.
QString plainFileName(const QString &originalFilename);

// The offline folder of a data folder, created (user-only) when missing.
// Refuses a folder that is a symbolic link or not a folder at all. The first
// call per folder and process removes what removeStaleTemporaryFiles() finds.
QString ensureOfflineFolder(const QString &dataDir);

// Removes what a crash left in the offline folder of dataDir, once per
// folder and process, when that folder exists (it is not made here). Runs
// when a data folder is first used, so left-overs go at the next start.
void tidyOfflineFolder(const QString &dataDir);

// A new, empty temporary file in folder, open for writing, readable by the
// user only, made without following any link. Its name never looks like a
// copy. While it is open it is locked, so another running instance leaves
// it alone. Throws StorageException; failure names what was to be saved
// (finalPath).
std::unique_ptr<QFile> createTemporaryFile(const QString &folder, const QString &finalPath);

// Removes the temporary files that a crash (or a killed process) left in the
// offline folder: those that no running instance holds open. A file made a
// moment ago is kept unless the process that made it has ended.
void removeStaleTemporaryFiles(const QString &folder);

// Removes every copy in the offline folder of dataDir (and what a crash
// left behind), never following a link; a download still being written by
// another running instance keeps its temporary file. Throws StorageException
// when a copy cannot be removed.
void removeOfflineCopies(const QString &dataDir);

// Flushes file to the disk and renames it to path in one atomic step; a link
// at path is replaced, never written through. Throws StorageException
// (DiskFullException when the disk is full).
void commitTemporaryFile(QFile &file, const QString &path);

// Whether path is a regular file (a symbolic link does not count).
bool isRegularFile(const QString &path);

// The temporary file behind an OfflineCopy, which becomes the copy at path
// only through commit(). Whatever is not committed is removed, at the latest
// when this object is destroyed.
class OfflineCopyFile {
public:
    explicit OfflineCopyFile(QString path);
    ~OfflineCopyFile();
    OfflineCopyFile(const OfflineCopyFile &) = delete;
    OfflineCopyFile &operator=(const OfflineCopyFile &) = delete;

    // Appends a block. Any thread, one at a time. Throws StorageException.
    void write(const char *data, qint64 size);
    // Flushes what was written to the disk (any thread, once the writing is
    // over), so that commit() has only the rename left. Throws
    // StorageException; the temporary file is removed then.
    void sync();
    // Syncs (unless sync() did since the last write) and renames the file
    // to path, and returns path. Throws StorageException; the temporary
    // file is removed then.
    QString commit();

private:
    std::mutex m_mutex;
    std::unique_ptr<QFile> m_temp; // open until committed or given up
    QString m_path;
    qint64 m_written = 0;
    qint64 m_handedToDisk = 0; // bytes already on their way to the disk
    bool m_synced = false;     // on the disk as far as written
};

// Replaces the file at path (in an existing folder) with bytes as one atomic
// step: a temporary file in the same folder is written, synced and renamed
// over the old one. A symbolic link at path is replaced, never written
// through. The file is readable by the user only. Throws StorageException.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace aktenhort::storage
