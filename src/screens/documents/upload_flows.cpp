/*
 * Runs the uploads of the documents screen: chosen or dropped files, an archive, or a new version
 * of a document. The entry points wrap their work in the screen's busy frame and pass a failure
 * reporter, which may stay silent. The work asks through the UI port, hands files to the session's
 * upload queue, reloads the listing and closes with summarize. Port, client and session can be
 * absent, and a flow then ends quietly. The target folder is recorded before a batch or an archive
 * is sent, so the summary can name it if the user has moved on.
 */
#include "screens/documents/upload_flows.h"

#include "util/hidden_characters.h"
#include "api/api_client.h"
#include "screens/dialogs/member_picker.h"
#include "screens/dialogs/upload_options.h"
#include "screens/dialogs/version_history.h"
#include "screens/documents/documents_screen.h"
#include "screens/ui_port.h"
#include "session/signed_in_session.h"
#include "util/off_thread.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace aktenhort {

namespace {

const QString kUploadEnded = QStringLiteral("Hochladen beendet");
const QString kArchiveEnded = QStringLiteral("Archiv-Import beendet");

// What a look at the chosen files found, before anything is read.
struct InspectedFiles {
    QList<LocalFile> accepted;
    int tooLarge = 0;
    int unreadable = 0;
    int folders = 0;
};

// Sorts the paths into four groups. Folders are tested first, as the isFile test would otherwise
// count them as unreadable. Opening the file proves that it can be read, and it is closed again at
// the end of the pass. This touches the disk for each path, so callers run it through offThread.
InspectedFiles inspect(const QStringList &paths)
{
    InspectedFiles result;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            ++result.folders;
            continue;
        }
        QFile file(path);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
            ++result.unreadable;
            continue;
        }
        // A file of exactly kUploadLimit bytes is still accepted.
        if (info.size() > kUploadLimit) {
            ++result.tooLarge;
            continue;
        }
        // The path is stored as absolute because the file is read later, when the working
        // directory should not matter.
        result.accepted.append({info.absoluteFilePath(), info.fileName(), info.size()});
    }
    return result;
}

// Counts of zero are left out. Three sent, one failed and two too large give "3 hochgeladen, 1
// fehlgeschlagen (a.pdf), 2 übersprungen (zu groß)".
QString uploadSummary(const DocumentUploadOutcome &outcome, int tooLarge, int unreadable)
{
    QStringList parts;
    if (outcome.uploaded > 0)
        parts << QStringLiteral("%1 hochgeladen").arg(outcome.uploaded);
    if (!outcome.failed.isEmpty())
        parts << QStringLiteral("%1 fehlgeschlagen (%2)")
                     .arg(outcome.failed.size())
                     .arg(outcome.failedNames().join(QStringLiteral(", ")));
    if (tooLarge > 0)
        parts << QStringLiteral("%1 übersprungen (zu groß)").arg(tooLarge);
    if (unreadable > 0)
        parts << QStringLiteral("%1 übersprungen (nicht lesbar)").arg(unreadable);
    if (outcome.cancelled > 0)
        parts << QStringLiteral("%1 abgebrochen").arg(outcome.cancelled);
    return parts.join(QStringLiteral(", "));
}

// "name: reason" for each failed file, for the list behind "Details".
QStringList failureLines(const DocumentUploadOutcome &outcome)
{
    QStringList lines;
    for (const FailedUpload &entry : outcome.failed)
        lines << QStringLiteral("%1: %2").arg(entry.file.name, shownFailure(entry.failure));
    return lines;
}

// The imported count is given even when it is 0, so the sentence is never empty. elsewhere brings
// its own leading space and lands before the full stop: "Archiv: 12 importiert, 2 übersprungen
// (Dateityp) in „Verträge“."
QString archiveSummary(const ArchiveImportResult &result, const QString &elsewhere)
{
    QStringList parts{QStringLiteral("%1 importiert").arg(result.imported)};
    if (result.skippedType > 0)
        parts << QStringLiteral("%1 übersprungen (Dateityp)").arg(result.skippedType);
    if (result.skippedSize > 0)
        parts << QStringLiteral("%1 übersprungen (zu groß)").arg(result.skippedSize);
    return QStringLiteral("Archiv: %1%2.").arg(parts.join(QStringLiteral(", ")), elsewhere);
}

// A failure of a dialog itself (the file dialog, say) ends the flow without
// a notice; the transfers report their own.
void unreported(std::exception_ptr) {}

// A dialog's own state, made as the screen's child for one question: gone
// after the answer, or with the screen.
template <typename State> class DialogState {
public:
    explicit DialogState(State *state) : m_state(state) {}
    // Not copyable, because the first copy to go out of scope would schedule the deletion of a
    // state the other still uses.
    DialogState(const DialogState &) = delete;
    DialogState &operator=(const DialogState &) = delete;
    ~DialogState()
    {
        // The QPointer is null if the screen has already deleted its child, and then nothing is
        // left to do. deleteLater puts the deletion off until control is back in the event loop.
        if (m_state)
            m_state->deleteLater();
    }
    State *operator->() const { return m_state; }
    State *get() const { return m_state; }

private:
    QPointer<State> m_state;
};

} // namespace

UploadFlows::Destination UploadFlows::destination() const
{
    return {m_screen.currentFolderId(), m_screen.title()};
}

// Compares with the folder shown at the time of the call, so it has to be called after the
// transfer. It is empty if the user is still in the target folder.
QString UploadFlows::elsewhere(const Destination &target) const
{
    if (target.id == m_screen.currentFolderId())
        return QString();
    return QStringLiteral(" in „%1“").arg(target.name);
}

QCoro::Task<> UploadFlows::chooseUpload()
{
    // The coroutine reaches this through the closure, and work is a local of this function. The
    // frame therefore has to keep its own copy of it until the work has ended; the same holds for
    // the other flows built this way.
    auto work = [this]() -> QCoro::Task<> {
        UiPort *ui = m_screen.port();
        if (!ui)
            co_return;
        auto choose = ui->chooseUpload();
        const std::optional<UploadChoice> choice = co_await m_screen.frame().shown(choose);
        if (!choice)
            co_return;
        // Both flows open a run of their own inside this one. A failed import is therefore told by
        // the reporter importArchive passes, not by the silent one here.
        auto run = *choice == UploadChoice::Files ? uploadFiles() : importArchive();
        co_await m_screen.frame().shown(run);
    };
    return m_screen.frame().run(work, unreported);
}

QCoro::Task<> UploadFlows::uploadFiles()
{
    auto work = [this]() -> QCoro::Task<> {
        UiPort *ui = m_screen.port();
        if (!ui)
            co_return;
        auto choose = ui->chooseFiles({true, {}});
        const std::optional<QStringList> paths = co_await m_screen.frame().shown(choose);
        if (!paths || paths->isEmpty())
            co_return;
        auto run = send(*paths, false);
        co_await m_screen.frame().shown(run);
    };
    return m_screen.frame().run(work, unreported);
}

QCoro::Task<> UploadFlows::uploadPaths(QStringList paths, bool dropped)
{
    // Paths are already known here, so the flow starts at send. The lambda is no coroutine itself:
    // it passes copies on to send, which holds them as parameters.
    return m_screen.frame().run([this, paths, dropped] { return send(paths, dropped); },
                                unreported);
}

// Inspects the files, asks for the options once, uploads, and then repeats reload and summary as
// long as the user retries failed files.
QCoro::Task<> UploadFlows::send(QStringList paths, bool dropped)
{
    BusyFrame &frame = m_screen.frame();
    const SignedInSession *session = m_screen.session();
    if (!session)
        co_return;
    // The session pointer is used only up to here, before the first wait. The shared pointer keeps
    // the queue alive through the waits that follow.
    const std::shared_ptr<UploadQueue> queue = session->uploads();
    // Taken before the first wait, so the files go to the folder shown now even if the user opens
    // another one during the dialogs.
    const Destination target = destination();
    // Size and readability are looked at now; the contents are read only
    // when each file's turn comes, so many large files never sit in memory
    // together.
    auto look = offThread([paths] { return inspect(paths); });
    const InspectedFiles files = co_await frame.shown(look);
    if (dropped && files.folders > 0)
        m_screen.notify(
            QStringLiteral("Ordner lassen sich nicht hochladen, nur einzelne Dateien."));
    // Dropping nothing but folders has been answered by the notice above, so no second one
    // follows. A dropped folder together with an unreadable file brings both.
    if (files.accepted.isEmpty()) {
        if (files.tooLarge + files.unreadable > 0 || !dropped)
            m_screen.notify(
                QStringLiteral("Keine Datei konnte gelesen werden (leer oder größer als 20 MB)."));
        co_return;
    }
    // A single file is named in the dialog's title, several are only counted.
    const QString title = files.accepted.size() == 1
                              ? shownText(files.accepted.first().name)
                              : QStringLiteral("%1 Dateien").arg(files.accepted.size());
    auto ask = showOptions(title);
    const std::optional<UploadOptions> options = co_await frame.shown(ask);
    if (!options)
        co_return;

    // Past this point the screen may go (signed out): the files go all the
    // same, and only the reload and the summary are skipped.
    auto upload = queue->uploadDocuments(files.accepted, *options, target.id);
    DocumentUploadOutcome outcome = co_await frame.shown(upload);
    // Copies that can change, since a retry sets them to 0 while files stays const.
    int tooLarge = files.tooLarge;
    int unreadable = files.unreadable;
    for (;;) {
        auto reload = m_screen.load();
        // The summary matters more; the listing says the rest.
        co_await frame.attempt(reload);
        auto tell = summarize({kUploadEnded,
                               uploadSummary(outcome, tooLarge, unreadable) + elsewhere(target),
                               failureLines(outcome)});
        const SummaryChoice choice = co_await frame.shown(tell);
        // Without failed files a retry would have nothing to send, so the loop ends whatever the
        // answer was.
        if (choice != SummaryChoice::Retry || outcome.failed.isEmpty())
            co_return;
        // "Erneut versuchen": the failed files alone, as the batch was sent.
        QList<LocalFile> again;
        for (const FailedUpload &entry : std::as_const(outcome.failed))
            again << entry.file;
        // Options and target are those of the first attempt. If two of five files failed, only
        // these two are sent, and outcome is replaced, so the next summary counts them alone.
        auto retry = queue->uploadDocuments(again, *options, target.id);
        outcome = co_await frame.shown(retry);
        // The skipped files were told in the first summary and are not part of the retry.
        tooLarge = 0;
        unreadable = 0;
    }
}

// Without a port the answer is Dismissed, which also ends the retry loop in send. The summary is
// taken by value because the coroutine must own it: failureSummary does not wait for the task.
QCoro::Task<SummaryChoice> UploadFlows::summarize(JobSummary summary)
{
    UiPort *ui = m_screen.port();
    if (!ui)
        co_return SummaryChoice::Dismissed;
    auto tell = ui->showSummary(std::move(summary));
    co_return co_await tell;
}

// Builds the reporter that run calls if the work throws. Title and prefix are captured by copy, as
// the call comes after this function has returned.
BusyFrame::Report UploadFlows::failureSummary(QString title, QString prefix)
{
    return [this, title, prefix](std::exception_ptr failure) {
        // Without failed files it ends at once; nothing waits for it.
        summarize({title, prefix + shownFailure(std::move(failure)), {}});
    };
}

QCoro::Task<std::optional<UploadOptions>> UploadFlows::showOptions(QString title)
{
    UiPort *ui = m_screen.port();
    if (!ui)
        co_return std::nullopt;
    // The screen's child: its member button works no longer than the screen.
    const DialogState state(new UploadOptionsState(
        title,
        [this](QList<AccountMember> chosen) { return pickMembers(std::move(chosen)); },
        &m_screen));
    auto ask = ui->askUploadOptions(state.get());
    const bool confirmed = co_await m_screen.frame().shown(ask);
    // Confirming is not enough: the state must also allow it, otherwise the result is the same as
    // a dismissed dialog and nothing is sent.
    if (!confirmed || !state->mayConfirm())
        co_return std::nullopt;
    co_return state->options();
}

// Nothing means dismissed or not possible, which the caller can tell apart from a confirmed list.
// The dialog starts from the members already chosen.
QCoro::Task<std::optional<QList<AccountMember>>>
UploadFlows::pickMembers(QList<AccountMember> chosen)
{
    UiPort *ui = m_screen.port();
    const std::shared_ptr<ApiClient> client = m_screen.api();
    if (!ui || !client)
        co_return std::nullopt;
    const DialogState state(new MemberPickerState(client, chosen, &m_screen));
    state->start();
    auto ask = ui->pickMembers(state.get());
    const bool confirmed = co_await m_screen.frame().shown(ask);
    if (!confirmed)
        co_return std::nullopt;
    // The result is taken out before the holder goes out of scope and schedules the state's
    // deletion.
    co_return state->result();
}

QCoro::Task<> UploadFlows::importArchive()
{
    auto work = [this]() -> QCoro::Task<> {
        UiPort *ui = m_screen.port();
        const SignedInSession *session = m_screen.session();
        if (!ui || !session)
            co_return;
        const std::shared_ptr<UploadQueue> queue = session->uploads();
        auto choose = ui->chooseFiles({false,
                                       {QStringLiteral("zip"), QStringLiteral("rar"),
                                        QStringLiteral("gz"), QStringLiteral("tgz")}});
        const std::optional<QStringList> paths = co_await m_screen.frame().shown(choose);
        if (!paths || paths->isEmpty())
            co_return;
        // Taken after the file dialog, so it is the folder shown when the archive was picked.
        const Destination target = destination();
        const QFileInfo info(paths->first());
        // Only the first path is used. There is no inspect step and no options dialog as in send;
        // the files skipped are counted in the result that comes back.
        auto send = queue->importArchive({info.absoluteFilePath(), info.fileName(), info.size()},
                                         target.id);
        const ArchiveImportResult result = co_await m_screen.frame().shown(send);
        auto reload = m_screen.load();
        co_await m_screen.frame().shown(reload);
        auto tell = summarize({kArchiveEnded, archiveSummary(result, elsewhere(target)), {}});
        co_await m_screen.frame().shown(tell);
    };
    return m_screen.frame().run(
        work, failureSummary(kArchiveEnded, QStringLiteral("Archiv-Import fehlgeschlagen: ")));
}

QCoro::Task<> UploadFlows::showVersionHistory(SafeDocument document)
{
    auto work = [this, document]() -> QCoro::Task<> {
        UiPort *ui = m_screen.port();
        const std::shared_ptr<ApiClient> client = m_screen.api();
        if (!ui || !client)
            co_return;
        // Declared outside the block so that the answer outlives the dialog's state. The block
        // ends before a new version is uploaded, so the history's state is released first and not
        // held through the whole transfer.
        HistoryChoice choice = HistoryChoice::Closed;
        {
            const DialogState state(new VersionHistoryState(client, document, &m_screen));
            state->start();
            auto show = ui->showVersionHistory(state.get());
            choice = co_await m_screen.frame().shown(show);
        }
        if (choice != HistoryChoice::NewVersion)
            co_return;
        auto run = uploadNewVersion(document);
        co_await m_screen.frame().shown(run);
    };
    return m_screen.frame().run(work, unreported);
}

// Nothing means cancelled and stops the upload. An empty text is still an answer, since the note
// is optional.
QCoro::Task<std::optional<QString>> UploadFlows::promptVersionNote()
{
    UiPort *ui = m_screen.port();
    if (!ui)
        co_return std::nullopt;
    auto ask =
        ui->askText({QStringLiteral("Neue Version hochladen"),
                     QStringLiteral("Änderungsnotiz (optional)"), QStringLiteral("Hochladen")});
    co_return co_await m_screen.frame().shown(ask);
}

QCoro::Task<> UploadFlows::uploadNewVersion(SafeDocument document)
{
    auto work = [this, document]() -> QCoro::Task<> {
        BusyFrame &frame = m_screen.frame();
        UiPort *ui = m_screen.port();
        const SignedInSession *session = m_screen.session();
        if (!ui || !session)
            co_return;
        const std::shared_ptr<UploadQueue> queue = session->uploads();
        auto choose = ui->chooseFiles({false, {}});
        const std::optional<QStringList> paths = co_await frame.shown(choose);
        if (!paths || paths->isEmpty())
            co_return;
        // inspect gets a single path, so at most one of its groups is filled. Too large is tested
        // first for its own message; a folder or an unreadable file leaves accepted empty and gets
        // the other one.
        auto look = offThread([path = paths->first()] { return inspect({path}); });
        const InspectedFiles files = co_await frame.shown(look);
        if (files.tooLarge > 0) {
            m_screen.notify(QStringLiteral("Datei zu gross (max. 20 MB)."));
            co_return;
        }
        if (files.accepted.isEmpty()) {
            m_screen.notify(QStringLiteral("Datei konnte nicht gelesen werden."));
            co_return;
        }
        // Asked only after the file has passed, so nobody writes a note for a file that cannot be
        // sent.
        auto ask = promptVersionNote();
        const std::optional<QString> note = co_await frame.shown(ask);
        if (!note)
            co_return;
        // The file becomes a version of the document with this id, so no target folder is needed.
        // The number that comes back goes into the summary, 3 giving "v3".
        auto send = queue->uploadVersion(files.accepted.first(), document.id, *note);
        const qint64 version = co_await frame.shown(send);
        auto reload = m_screen.load();
        co_await frame.shown(reload);
        auto tell = summarize(
            {kUploadEnded, QStringLiteral("Neue Version gespeichert (v%1).").arg(version), {}});
        co_await frame.shown(tell);
    };
    return m_screen.frame().run(
        work, failureSummary(kUploadEnded, QStringLiteral("Hochladen fehlgeschlagen: ")));
}

} // namespace aktenhort
