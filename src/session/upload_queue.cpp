/*
 * Runs uploads one job at a time, a job being a batch of documents, a new version or an archive
 * import. A job registers its files, waits for its turn and gives the turn back through a scope
 * guard, whether it returns or throws. Waiting jobs are parked as coroutine handles, and endTurn()
 * passes the turn to the one at the front. The counters and the status text span all jobs until
 * none waits, and are then reset. Cancelling raises an epoch, which a job compares with the value
 * it read when it was asked for.
 */
#include "session/upload_queue.h"

#include "session/session_log.h"
#include "api/api_client.h"
#include "http/transfer_control.h"
#include "util/off_thread.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QScopeGuard>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <utility>

namespace aktenhort {

Q_LOGGING_CATEGORY(lcSession, "aktenhort.session", QtWarningMsg)

namespace {

QString unreadable(const QString &name, const QString &why)
{
    return QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2").arg(name, why);
}

// The file's whole contents, read when its turn comes. What is read is what
// the opened handle shows: only a regular file (not a FIFO, a device or a
// link to one), and never more than one byte past the limit, so a file that
// grew since it was chosen fails at once instead of filling the memory.
QByteArray readContents(const QString &path, const QString &name)
{
    QFile file(path);
#ifdef Q_OS_UNIX
    // Without waiting: a FIFO would otherwise hold the whole queue until a
    // writer came.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FileReadException(unreadable(name, qt_error_string(errno)));
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (regular)
            throw FileReadException(unreadable(name, file.errorString()));
        throw FileReadException(
            QStringLiteral("Die Datei „%1“ ist keine gewöhnliche Datei.").arg(name));
    }
#else
    if (!file.open(QIODevice::ReadOnly))
        throw FileReadException(unreadable(name, file.errorString()));
    if (!QFileInfo(path).isFile())
        throw FileReadException(
            QStringLiteral("Die Datei „%1“ ist keine gewöhnliche Datei.").arg(name));
#endif
    QByteArray bytes = file.read(kUploadLimit + 1);
    if (bytes.size() > kUploadLimit)
        throw FileReadException(QStringLiteral("Die Datei „%1“ ist größer als 20 MB.").arg(name));
    // This overload of read() cannot report an error itself; without the check a failed read would
    // be uploaded as an empty or shortened file.
    if (file.error() != QFileDevice::NoError)
        throw FileReadException(unreadable(name, file.errorString()));
    return bytes;
}

} // namespace

QStringList DocumentUploadOutcome::failedNames() const
{
    QStringList names;
    for (const FailedUpload &entry : failed)
        names << entry.file.name;
    return names;
}

UploadQueue::UploadQueue(std::shared_ptr<ApiClient> api, QObject *parent)
    : QObject(parent), m_api(std::move(api))
{}

UploadQueue::~UploadQueue() = default;

QString UploadQueue::statusText() const
{
    return m_status;
}

// Files not yet started plus the one in progress: with 5 registered, 2 started and a transfer
// running, 5 - 2 + 1 = 4.
int UploadQueue::pendingFiles() const
{
    // Between two batches none runs: the next one has not started yet.
    return m_busy ? m_total - m_started + (m_running ? 1 : 0) : 0;
}

void UploadQueue::TurnAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    queue->m_waiting.push_back(handle);
}

void UploadQueue::endTurn()
{
    m_running.reset();
    if (!m_waiting.empty()) {
        // Handed on without a gap, so nothing asked later can jump the line;
        // resumed from the event loop, not from inside the ending transfer.
        const std::coroutine_handle<> next = m_waiting.front();
        m_waiting.pop_front();
        QMetaObject::invokeMethod(
            this, [next] { next.resume(); }, Qt::QueuedConnection);
        // The queue stays busy and the counters stand: after a batch of 3, a batch of 2 that was
        // waiting goes on with "4 von 5".
        return;
    }
    m_busy = false;
    m_total = 0;
    m_started = 0;
    m_progress = -1;
    m_status.clear();
    emit changed();
    emit progressChanged();
    // The list is emptied here, so each waiter is resumed once; the queued call lets endTurn()
    // return before any of them runs.
    for (const std::coroutine_handle<> waiter : std::exchange(m_drainWaiters, {}))
        QMetaObject::invokeMethod(
            this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

void UploadQueue::registerFiles(int count)
{
    // Called before the job waits for its turn, so the total shown grows at once while another job
    // runs. With nothing started yet the text is left to newControl(), as it would otherwise read
    // "0 von" the total.
    m_total += count;
    if (m_started > 0)
        setStatus(QStringLiteral("Lade %1 von %2 hoch…").arg(m_started).arg(m_total));
}

void UploadQueue::setStatus(QString text)
{
    m_status = std::move(text);
    emit changed();
}

std::shared_ptr<TransferControl> UploadQueue::newControl()
{
    ++m_started;
    setStatus(QStringLiteral("Lade %1 von %2 hoch…").arg(m_started).arg(m_total));
    m_progress = -1;
    emit progressChanged();
    auto control = std::make_shared<TransferControl>();
    connect(control.get(), &TransferControl::progress, this, [this](qint64 done, qint64 total) {
        // -1 stands for an unknown share, which also avoids dividing by a total of 0; 5 of 20
        // gives 0.25.
        m_progress = total > 0 ? double(done) / double(total) : -1;
        emit progressChanged();
    });
    m_running = control;
    return control;
}

std::shared_ptr<TransferControl> UploadQueue::controlFor(quint64 epoch)
{
    // Made before the epoch is checked, so that a cancelled job still counts as started. Otherwise
    // pendingFiles() would go on counting its file while later jobs run.
    auto control = newControl();
    if (m_cancelEpoch != epoch)
        throw CancelledException();
    return control;
}

void UploadQueue::cancel()
{
    // Reaches the waiting jobs as well as the running one: a job asked for at epoch 3 finds 4 when
    // its turn comes and gives up, while a job asked for after this call reads 4 and runs.
    ++m_cancelEpoch;
    if (m_running)
        m_running->cancel();
}

QCoro::Task<> UploadQueue::drained()
{
    struct Awaiter {
        UploadQueue *queue;
        // An idle queue lets the caller go on without suspending; otherwise endTurn() resumes it
        // once no job is waiting.
        bool await_ready() const noexcept { return !queue->m_busy; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            queue->m_drainWaiters.push_back(handle);
        }
        void await_resume() const noexcept {}
    };
    Awaiter untilIdle{this};
    co_await untilIdle;
}

QCoro::Task<DocumentUploadOutcome> UploadQueue::uploadDocuments(QList<LocalFile> files,
                                                                UploadOptions options,
                                                                std::optional<qint64> folderId)
{
    // Read before the wait, so that a cancel during the wait is noticed when the turn comes.
    const quint64 epoch = m_cancelEpoch;
    registerFiles(int(files.size()));
    auto wait = turn();
    co_await wait;
    // Set up only once the turn is held: a guard made before the wait would end another job's turn
    // if this coroutine were destroyed while parked.
    const auto release = qScopeGuard([this] { endTurn(); });
    DocumentUploadOutcome outcome;
    for (const LocalFile &file : std::as_const(files)) {
        auto control = newControl();
        if (m_cancelEpoch != epoch) {
            // The loop goes on so that each remaining file is counted: if the second of 5 files
            // ends as cancelled after the first was uploaded, the outcome is 1 uploaded and 4
            // cancelled.
            ++outcome.cancelled;
            continue;
        }
        try {
            auto read = offThread(
                [path = file.path, name = file.name] { return readContents(path, name); });
            QByteArray bytes = co_await read;
            auto upload = m_api->uploadDocument(std::move(bytes), file.name, options.visibility,
                                                folderId, options.description,
                                                options.docPassword, options.memberIds, control);
            co_await upload;
            ++outcome.uploaded;
        } catch (const CancelledException &) {
            ++outcome.cancelled;
        } catch (...) {
            // The summary names the file; the reason goes to the log too.
            qCInfo(lcSession, "upload failed: %s",
                   qUtf8Printable(failureText(std::current_exception())));
            // Kept with its file instead of being thrown on, so one bad file does not stop the
            // rest of the batch.
            outcome.failed.append({file, std::current_exception()});
        }
    }
    co_return outcome;
}

// Unlike in a batch, a failure or a cancel reaches the caller as an exception; the guard gives the
// turn back in that case too.
QCoro::Task<qint64> UploadQueue::uploadVersion(LocalFile file, qint64 documentId, QString note)
{
    const quint64 epoch = m_cancelEpoch;
    registerFiles(1);
    auto wait = turn();
    co_await wait;
    const auto release = qScopeGuard([this] { endTurn(); });
    auto control = controlFor(epoch);
    auto read =
        offThread([path = file.path, name = file.name] { return readContents(path, name); });
    QByteArray bytes = co_await read;
    auto upload = m_api->uploadVersion(std::move(bytes), documentId, file.name, note, control);
    co_return co_await upload;
}

QCoro::Task<ArchiveImportResult> UploadQueue::importArchive(LocalFile file,
                                                            std::optional<qint64> folderId)
{
    const quint64 epoch = m_cancelEpoch;
    registerFiles(1);
    auto wait = turn();
    co_await wait;
    const auto release = qScopeGuard([this] { endTurn(); });
    // Throws when a cancel came during the wait, before the import is begun; the guard above must
    // already exist by then, or the queue would stay busy.
    auto control = controlFor(epoch);
    // Streamed from the disk by the transport; never read here.
    auto import = m_api->importArchive(file.name, file.path, folderId, control);
    co_return co_await import;
}

} // namespace aktenhort
