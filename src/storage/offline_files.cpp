#include "storage/offline_files.h"

#include "storage/app_data.h"
#include "storage/fault_injection.h"
#include "storage/storage_exception.h"
#include "storage/storage_log.h"
#include "util/hidden_characters.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace aktenhort {
Q_LOGGING_CATEGORY(lcStorage, "aktenhort.storage", QtWarningMsg)
}

namespace aktenhort::storage {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw StorageException(text.toStdString());
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool isLink(const QFileInfo &info)
{
    return info.isSymbolicLink() || info.isJunction();
}

bool replaced(char32_t c, FileNameRule rule)
{
    if (rule == FileNameRule::Current && hidesText(c))
        return true;
    if (c == u'/' || c == u'\\')
        return true;
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
        return true;
#if defined(Q_OS_WIN)
    // Not allowed in Windows file names; ':' would even name a data stream.
    if (c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
        return true;
#endif
    return false;
}

// The longest prefix of text, ending at a grapheme boundary, whose UTF-8 form
// takes at most maxBytes bytes.
QString cutToBytes(const QString &text, qsizetype maxBytes)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype pos = finder.toNextBoundary(); pos != -1; pos = finder.toNextBoundary()) {
        const qsizetype more = QStringView(text).sliced(kept, pos - kept).toUtf8().size();
        if (bytes + more > maxBytes)
            break;
        bytes += more;
        kept = pos;
    }
    return text.left(kept);
}

std::filesystem::path fsPath(const QString &path)
{
#if defined(Q_OS_WIN)
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Temporary files are named ".aktenhort-{process id}-{16 hex digits}.part"
// (older versions left out the process id).
#if defined(Q_OS_LINUX)
constexpr qint64 kWritebackStep = 8 * 1024 * 1024;
#endif
const QString kTemporaryPrefix = QStringLiteral(".aktenhort-");
const QString kTemporarySuffix = QStringLiteral(".part");

[[noreturn]] void failSaving(const QString &path, const QString &reason)
{
    fail(QStringLiteral("Die Offline-Kopie konnte nicht gespeichert werden (%1): %2")
             .arg(native(path), reason));
}

// A step of writing a file failed with the system's error number (0: not
// known, then reason says it).
[[noreturn]] void failStep(const QString &path, int error, const QString &reason = {})
{
    if (error == ENOSPC
#if defined(EDQUOT)
        || error == EDQUOT
#endif
    )
        throw DiskFullException();
    failSaving(path, error != 0 ? qt_error_string(error) : reason);
}

// The error number an injected fault stands for; 0 when none is injected.
int injectedError()
{
    const auto fault = faults::enter(faults::Access::Write);
    if (!fault)
        return 0;
    return *fault == faults::Fault::DiskFull ? ENOSPC : EIO;
}

// Writes all of data to the file; 0 or the error number (-1: see the file's
// error string).
int writeAll(QFile &file, const char *data, qint64 size)
{
    if (const int error = injectedError())
        return error;
#if defined(Q_OS_UNIX)
    // The file is unbuffered; the system call tells why it failed.
    const int fd = file.handle();
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
#else
    return file.write(data, size) == size ? 0 : -1;
#endif
}

qint64 ownProcessId()
{
    return QCoreApplication::applicationPid();
}

// The process id in a temporary file's name, or none for an older name.
std::optional<qint64> makerOf(const QString &fileName)
{
    const QStringView rest = QStringView(fileName).sliced(kTemporaryPrefix.size());
    const qsizetype dash = rest.indexOf(u'-');
    if (dash <= 0)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = rest.first(dash).toLongLong(&ok);
    return ok && pid > 0 ? std::optional(pid) : std::nullopt;
}

// Whether the process that made a temporary file has ended for sure.
bool makerEnded(qint64 pid)
{
#if defined(Q_OS_UNIX)
    return pid != ownProcessId() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#else
    Q_UNUSED(pid);
    return false;
#endif
}

// Whether another process holds the file at path open (and so locked).
bool heldByAnotherProcess(const QString &path)
{
#if defined(Q_OS_UNIX)
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false; // gone, or a link: nothing to protect
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
#else
    // Windows refuses to delete a file that is open elsewhere.
    Q_UNUSED(path);
    return false;
#endif
}

// 0 or the error number (-1: see the file's error string).
int syncToDisk(QFile &file)
{
    if (const int error = injectedError())
        return error;
    if (!file.flush())
        return -1;
#if defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0 ? 0 : errno;
#elif defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0 ? 0 : errno;
#else
    return 0;
#endif
}

#if defined(Q_OS_LINUX)
// Copies finished at about the same time share one sync of their file
// system: one journal commit and one flush of the disk's cache in place of
// one of each per copy, which is what fsync() costs. Each caller first
// writes its own data out and waits for it (sync_file_range reports that
// file's own write errors); whoever comes first then syncs the file system
// for everyone who joined meanwhile, and the others wait for it. syncfs()
// reports a write error of any file there, so a failure fails the batch.
class SyncGroup {
public:
    int sync(int fd)
    {
        struct stat status {};
        if (::fstat(fd, &status) != 0)
            return errno;
        Waiter me{status.st_dev};
        std::unique_lock lock(m_mutex);
        m_waiting.push_back(&me);
        m_changed.wait(lock, [&] { return me.done || !m_leading; });
        if (me.done)
            return me.result;

        m_leading = true;
        std::vector<Waiter *> batch;
        std::erase_if(m_waiting, [&](Waiter *waiter) {
            if (waiter->device != me.device)
                return false; // another file system: the next round
            batch.push_back(waiter);
            return true;
        });
        lock.unlock();
        const int result = ::syncfs(fd) == 0 ? 0 : errno;
        lock.lock();
        for (Waiter *waiter : batch) {
            waiter->result = result;
            waiter->done = true;
        }
        m_leading = false;
        m_changed.notify_all();
        return result;
    }

private:
    struct Waiter {
        dev_t device;
        int result = 0;
        bool done = false;
    };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Waiter *> m_waiting;
    bool m_leading = false;
};

SyncGroup &syncGroup()
{
    static SyncGroup group;
    return group;
}
#endif

// As syncToDisk(), but the journal commit is shared with the copies synced
// at the same time.
int syncToDiskTogether(QFile &file)
{
#if defined(Q_OS_LINUX)
    if (const int error = injectedError())
        return error;
    if (!file.flush())
        return -1;
    const int fd = file.handle();
    const unsigned flags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(fd, 0, 0, flags) != 0)
        return errno;
    return syncGroup().sync(fd);
#else
    return syncToDisk(file);
#endif
}

} // namespace

namespace {

// The name with every character that has no place in one file name replaced.
QString safePart(const QString &originalFilename, FileNameRule rule)
{
    QString part;
    part.reserve(originalFilename.size());
    const qsizetype size = originalFilename.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = originalFilename.at(i);
        if (c.isHighSurrogate() && i + 1 < size && originalFilename.at(i + 1).isLowSurrogate()) {
            part.append(c);
            part.append(originalFilename.at(++i));
        } else if (c.isSurrogate()) {
            part.append(QChar(QChar::ReplacementCharacter));
        } else {
            part.append(replaced(c.unicode(), rule) ? QChar(u'_') : c);
        }
    }
    if (part == QStringLiteral(".") || part == QStringLiteral(".."))
        part.fill(u'_');
    return part;
}

// At most budget bytes of UTF-8, keeping a short extension so the desktop
// still knows the file type.
QString cutName(QString part, qsizetype budget)
{
    if (part.toUtf8().size() <= budget)
        return part;
    const qsizetype dot = part.lastIndexOf(u'.');
    const bool keepExtension = dot > 0 && part.size() - dot <= 16;
    const QString extension = keepExtension ? part.mid(dot) : QString();
    const QString stem = keepExtension ? part.left(dot) : part;
    return cutToBytes(stem, budget - extension.toUtf8().size()) + extension;
}

} // namespace

QString offlineFileName(qint64 documentId, const QString &originalFilename, FileNameRule rule)
{
    const QString prefix = QString::number(documentId) + u'_';
    return prefix +
           cutName(safePart(originalFilename, rule), kMaxFileNameBytes - prefix.toUtf8().size());
}

QString plainFileName(const QString &originalFilename)
{
    return cutName(safePart(originalFilename, FileNameRule::Current), kMaxFileNameBytes);
}

namespace {

// The offline folders cleaned up in this process.
std::mutex g_cleanedMutex;
std::set<QString> g_cleaned;

void removeStaleOnce(const QString &folder)
{
    {
        std::lock_guard lock(g_cleanedMutex);
        if (!g_cleaned.insert(folder).second)
            return;
    }
    removeStaleTemporaryFiles(folder);
}

QString makeOfflineFolder(const QString &dataDir)
{
    const QString folder = dataDir + QStringLiteral("/aktenhort_offline");
    auto check = [&folder](const QFileInfo &info) {
        // A link could send the copies (and later their replacements) to any
        // place on the disk.
        if (isLink(info))
            fail(QStringLiteral("Der Ordner für Offline-Kopien (%1) ist ein symbolischer Verweis "
                                "und wird aus Sicherheitsgründen nicht verwendet.")
                     .arg(native(folder)));
        if (info.exists() && !info.isDir())
            fail(QStringLiteral("Am Ort des Ordners für Offline-Kopien (%1) liegt eine Datei.")
                     .arg(native(folder)));
        return info.isDir();
    };
    if (check(QFileInfo(folder)))
        return folder;
    ensureDataDir(dataDir);
    if (QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return folder;
    if (check(QFileInfo(folder)))
        return folder; // made by another instance meanwhile
    fail(QStringLiteral("Der Ordner für Offline-Kopien (%1) kann nicht angelegt werden.")
             .arg(native(folder)));
}

} // namespace

QString ensureOfflineFolder(const QString &dataDir)
{
    const QString folder = makeOfflineFolder(dataDir);
    removeStaleOnce(folder);
    return folder;
}

void tidyOfflineFolder(const QString &dataDir)
{
    const QString folder = dataDir + QStringLiteral("/aktenhort_offline");
    const QFileInfo info(folder);
    if (!isLink(info) && info.isDir())
        removeStaleOnce(folder);
}

bool isRegularFile(const QString &path)
{
    const QFileInfo info(path);
    return !isLink(info) && info.isFile();
}

std::unique_ptr<QFile> createTemporaryFile(const QString &folder, const QString &finalPath)
{
    // A short name of its own: the temporary file must not hit the length
    // limit, and a left-over one (after a crash) never looks like a copy.
    if (const int error = injectedError())
        failStep(finalPath, error);
    auto temp = std::make_unique<QFile>();
    for (int attempt = 0; attempt < 8 && !temp->isOpen(); ++attempt) {
        temp->setFileName(folder + u'/' + kTemporaryPrefix + QString::number(ownProcessId()) +
                          u'-' +
                          QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                                   QChar(u'0')) +
                          kTemporarySuffix);
        // NewOnly refuses an existing name, a planted link included.
        temp->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                   QFile::ReadOwner | QFile::WriteOwner);
    }
    if (!temp->isOpen())
        failSaving(finalPath, temp->errorString());
#if defined(Q_OS_UNIX)
    // Released when the file is closed, also by a crash.
    ::flock(temp->handle(), LOCK_EX | LOCK_NB);
#endif
    return temp;
}

void removeOfflineCopies(const QString &dataDir)
{
    const QString folder = ensureOfflineFolder(dataDir);
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    QStringList left;
    for (const QFileInfo &info : entries) {
        const bool temporary = info.fileName().startsWith(kTemporaryPrefix) &&
                               info.fileName().endsWith(kTemporarySuffix);
        if (temporary && heldByAnotherProcess(info.filePath()))
            continue;
        // A folder inside is nothing the program made: removed only when empty.
        const bool removed = info.isDir() && !isLink(info) ? QDir(folder).rmdir(info.fileName())
                                                           : QFile::remove(info.filePath());
        if (!removed && !info.isDir())
            left.append(info.fileName());
    }
    if (!left.isEmpty())
        fail(QStringLiteral("%1 Offline-Kopien konnten nicht gelöscht werden (%2). Prüfe die "
                            "Rechte des Ordners.")
                 .arg(left.size())
                 .arg(native(folder)));
}

void removeStaleTemporaryFiles(const QString &folder)
{
    const QFileInfoList candidates = QDir(folder).entryInfoList(
        {kTemporaryPrefix + u'*' + kTemporarySuffix}, QDir::Files | QDir::Hidden | QDir::System);
    // A file made a moment ago may not be locked yet by the instance that
    // is making it, unless that instance has ended (killed, crashed).
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-10);
    for (const QFileInfo &info : candidates) {
        const std::optional<qint64> maker = makerOf(info.fileName());
        const bool orphan = maker && makerEnded(*maker);
        if ((!orphan && info.lastModified().toUTC() > settled) ||
            heldByAnotherProcess(info.filePath()))
            continue;
        if (!QFile::remove(info.filePath()))
            qCInfo(lcStorage, "a leftover temporary file could not be removed");
    }
}

namespace {

// The second half of committing a temporary file that is on the disk.
void renameIntoPlace(QFile &file, const QString &path)
{
#if !defined(Q_OS_UNIX)
    file.close(); // an open file cannot be renamed there
#endif
    if (const int error = injectedError())
        failStep(path, error);
    // rename() replaces the directory entry itself, so a link standing at
    // path is swapped out, not followed.
    std::error_code error;
    std::filesystem::rename(fsPath(file.fileName()), fsPath(path), error);
    if (error == std::errc::no_space_on_device)
        throw DiskFullException();
    if (error)
        failSaving(path, QString::fromStdString(error.message()));
    file.close();
}

} // namespace

void commitTemporaryFile(QFile &file, const QString &path)
{
    if (const int error = syncToDisk(file))
        failStep(path, qMax(error, 0), file.errorString());
    renameIntoPlace(file, path);
}

// The object moves between the storage thread (made, committed, removed)
// and the network thread (written); every member function takes the lock,
// so each thread sees what the one before it did.
OfflineCopyFile::OfflineCopyFile(QString path)
{
    std::lock_guard lock(m_mutex);
    m_temp = createTemporaryFile(QFileInfo(path).absolutePath(), path);
    m_path = std::move(path);
}

OfflineCopyFile::~OfflineCopyFile()
{
    std::lock_guard lock(m_mutex);
    if (!m_temp)
        return;
    m_temp->close();
    QFile::remove(m_temp->fileName());
}

void OfflineCopyFile::write(const char *data, qint64 size)
{
    std::lock_guard lock(m_mutex);
    if (!m_temp)
        failSaving(m_path, QStringLiteral("Die Kopie ist bereits abgeschlossen."));
    if (const int error = writeAll(*m_temp, data, size))
        failStep(m_path, qMax(error, 0), m_temp->errorString());
    m_written += size;
    m_synced = false;
#if defined(Q_OS_LINUX)
    // Starts writing what arrived to the disk while the download goes on, so
    // that the sync in commit() has little left to wait for.
    if (m_written - m_handedToDisk >= kWritebackStep) {
        ::sync_file_range(m_temp->handle(), m_handedToDisk, m_written - m_handedToDisk,
                          SYNC_FILE_RANGE_WRITE);
        m_handedToDisk = m_written;
    }
#endif
}

void OfflineCopyFile::sync()
{
    std::lock_guard lock(m_mutex);
    if (!m_temp)
        failSaving(m_path, QStringLiteral("Die Kopie ist bereits abgeschlossen."));
    if (const int error = syncToDiskTogether(*m_temp)) {
        const QString reason = m_temp->errorString();
        m_temp->close();
        QFile::remove(m_temp->fileName());
        m_temp.reset();
        failStep(m_path, qMax(error, 0), reason);
    }
    m_synced = true;
}

QString OfflineCopyFile::commit()
{
    std::lock_guard lock(m_mutex);
    if (!m_temp)
        failSaving(m_path, QStringLiteral("Die Kopie ist bereits abgeschlossen."));
    const std::unique_ptr<QFile> temp = std::move(m_temp);
    auto discard = qScopeGuard([&temp] {
        temp->close();
        QFile::remove(temp->fileName());
    });
    if (m_synced)
        renameIntoPlace(*temp, m_path);
    else
        commitTemporaryFile(*temp, m_path);
    discard.dismiss();
    return m_path;
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const std::unique_ptr<QFile> temp = createTemporaryFile(QFileInfo(path).absolutePath(), path);
    auto discard = qScopeGuard([&temp] {
        temp->close();
        QFile::remove(temp->fileName());
    });
    if (const int error = writeAll(*temp, bytes.constData(), bytes.size()))
        failStep(path, qMax(error, 0), temp->errorString());
    commitTemporaryFile(*temp, path);
    discard.dismiss();
}

} // namespace aktenhort::storage
