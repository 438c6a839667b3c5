// Putting files on the server: documents with their options, new versions,
// archives for the server to unpack; and the dialogs that load data for
// them (member picker, version history). The transfers themselves run in
// the session's upload queue, which outlives this screen.

#include "screens/documents/documents_screen.h"

#include "api/api_client.h"
#include "screens/dialogs/member_picker.h"
#include "screens/dialogs/version_history.h"
#include "session/signed_in_session.h"
#include "screens/ui_port.h"
#include "util/off_thread.h"

#include <QFile>
#include <QFileInfo>

namespace aktenhort {

namespace {

// The largest document or version the screens send: 20 MiB; exactly that
// much is still accepted.
constexpr qint64 kUploadLimit = 20 * 1024 * 1024;

// What a look at the chosen files found, before anything is read.
struct InspectedFiles {
    QList<LocalFile> accepted;
    int tooLarge = 0;
    int unreadable = 0;
    int folders = 0;
};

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
        if (info.size() > kUploadLimit) {
            ++result.tooLarge;
            continue;
        }
        result.accepted.append({info.absoluteFilePath(), info.fileName(), info.size()});
    }
    return result;
}

QString uploadSummary(const DocumentUploadOutcome &outcome, int tooLarge, int unreadable)
{
    QStringList parts;
    if (outcome.uploaded > 0)
        parts << QStringLiteral("%1 hochgeladen").arg(outcome.uploaded);
    if (!outcome.failed.isEmpty())
        parts << QStringLiteral("%1 fehlgeschlagen (%2)")
                     .arg(outcome.failed.size())
                     .arg(outcome.failed.join(QStringLiteral(", ")));
    if (tooLarge > 0)
        parts << QStringLiteral("%1 übersprungen (zu groß)").arg(tooLarge);
    if (unreadable > 0)
        parts << QStringLiteral("%1 übersprungen (nicht lesbar)").arg(unreadable);
    if (outcome.cancelled > 0)
        parts << QStringLiteral("%1 abgebrochen").arg(outcome.cancelled);
    return parts.join(QStringLiteral(", "));
}

QString archiveSummary(const ArchiveImportResult &result)
{
    QStringList parts{QStringLiteral("%1 importiert").arg(result.imported)};
    if (result.skippedType > 0)
        parts << QStringLiteral("%1 übersprungen (Dateityp)").arg(result.skippedType);
    if (result.skippedSize > 0)
        parts << QStringLiteral("%1 übersprungen (zu groß)").arg(result.skippedSize);
    return QStringLiteral("Archiv: %1.").arg(parts.join(QStringLiteral(", ")));
}

QCoro::Task<std::optional<QList<AccountMember>>> noMembers()
{
    co_return std::nullopt;
}

} // namespace

void DocumentsScreenState::upload()
{
    if (!m_offline)
        showUploadChooser();
}

QCoro::Task<> DocumentsScreenState::showUploadChooser()
{
    QPointer<DocumentsScreenState> guard(this);
    UiPort *ui = port();
    if (!ui)
        co_return;
    auto choose = ui->chooseUpload();
    const std::optional<UploadChoice> choice = co_await choose;
    if (!guard || !choice)
        co_return;
    if (*choice == UploadChoice::Files) {
        auto run = uploadFiles();
        co_await run;
    } else {
        auto run = importArchive();
        co_await run;
    }
}

QCoro::Task<> DocumentsScreenState::uploadFiles()
{
    QPointer<DocumentsScreenState> guard(this);
    UiPort *ui = port();
    if (!ui)
        co_return;
    auto choose = ui->chooseFiles({true, {}});
    const std::optional<QStringList> paths = co_await choose;
    if (!guard || !paths || paths->isEmpty())
        co_return;
    auto run = uploadPaths(*paths);
    co_await run;
}

void DocumentsScreenState::uploadDropped(const QList<QUrl> &urls)
{
    if (m_offline)
        return;
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    if (!paths.isEmpty())
        uploadPaths(paths, true);
}

QCoro::Task<> DocumentsScreenState::uploadPaths(QStringList paths, bool dropped)
{
    QPointer<DocumentsScreenState> guard(this);
    QPointer<SignedInSession> session = m_session;
    if (!session)
        co_return;
    // Size and readability are looked at now; the contents are read only
    // when each file's upload starts, so many large files never sit in
    // memory together.
    auto look = offThread([paths] { return inspect(paths); });
    const InspectedFiles files = co_await look;
    if (!guard || !session)
        co_return;
    if (dropped && files.folders > 0)
        notify(QStringLiteral("Ordner lassen sich nicht hochladen, nur einzelne Dateien."));
    if (files.accepted.isEmpty()) {
        if (files.tooLarge + files.unreadable > 0 || !dropped)
            notify(
                QStringLiteral("Keine Datei konnte gelesen werden (leer oder größer als 20 MB)."));
        co_return;
    }
    const QString title = files.accepted.size() == 1
                              ? files.accepted.first().name
                              : QStringLiteral("%1 Dateien").arg(files.accepted.size());
    auto ask = showUploadOptionsDialog(title);
    const std::optional<UploadOptions> options = co_await ask;
    if (!guard || !session || !options)
        co_return;

    const std::shared_ptr<UploadQueue> queue = session->uploads();
    beginFlow();
    auto send = queue->uploadDocuments(files.accepted, *options);
    const DocumentUploadOutcome outcome = co_await send;
    // The screen may be gone (signed out): the files went all the same.
    if (!guard)
        co_return;
    try {
        auto reload = load();
        co_await reload;
    } catch (...) {
        // The summary below matters more; the listing says the rest.
    }
    if (!guard)
        co_return;
    endFlow();
    notify(uploadSummary(outcome, files.tooLarge, files.unreadable));
}

QCoro::Task<std::optional<UploadOptions>>
DocumentsScreenState::showUploadOptionsDialog(QString title)
{
    QPointer<DocumentsScreenState> guard(this);
    UiPort *ui = port();
    if (!ui)
        co_return std::nullopt;
    // Not a coroutine itself: the dialog may outlive nothing it captured.
    QPointer<DocumentsScreenState> self(this);
    auto *state = new UploadOptionsState(
        title,
        [self](QList<AccountMember> chosen) -> QCoro::Task<std::optional<QList<AccountMember>>> {
            return self ? self->pickMembers(std::move(chosen)) : noMembers();
        },
        this);
    auto ask = ui->askUploadOptions(state);
    const bool confirmed = co_await ask;
    if (!guard)
        co_return std::nullopt;
    std::optional<UploadOptions> options;
    if (confirmed && state->mayConfirm())
        options = state->options();
    state->deleteLater();
    co_return options;
}

QCoro::Task<std::optional<QList<AccountMember>>>
DocumentsScreenState::pickMembers(QList<AccountMember> chosen)
{
    QPointer<DocumentsScreenState> guard(this);
    UiPort *ui = port();
    const std::shared_ptr<ApiClient> client = api();
    if (!ui || !client)
        co_return std::nullopt;
    auto *state = new MemberPickerState(client, chosen, this);
    state->start();
    auto ask = ui->pickMembers(state);
    const bool confirmed = co_await ask;
    if (!guard)
        co_return std::nullopt;
    std::optional<QList<AccountMember>> result;
    if (confirmed)
        result = state->result();
    state->deleteLater();
    co_return result;
}

QCoro::Task<> DocumentsScreenState::importArchive()
{
    QPointer<DocumentsScreenState> guard(this);
    QPointer<SignedInSession> session = m_session;
    UiPort *ui = port();
    if (!ui || !session)
        co_return;
    auto choose = ui->chooseFiles({false,
                                   {QStringLiteral("zip"), QStringLiteral("rar"),
                                    QStringLiteral("gz"), QStringLiteral("tgz")}});
    const std::optional<QStringList> paths = co_await choose;
    if (!guard || !session || !paths || paths->isEmpty())
        co_return;
    const QFileInfo info(paths->first());
    const LocalFile archive{info.absoluteFilePath(), info.fileName(), info.size()};
    const std::optional<qint64> folderId = currentFolderId();
    const std::shared_ptr<UploadQueue> queue = session->uploads();
    beginFlow();
    QString notice;
    try {
        auto send = queue->importArchive(archive, folderId);
        const ArchiveImportResult result = co_await send;
        if (!guard)
            co_return;
        auto reload = load();
        co_await reload;
        notice = archiveSummary(result);
    } catch (...) {
        notice = QStringLiteral("Archiv-Import fehlgeschlagen: %1")
                     .arg(shownFailure(std::current_exception()));
    }
    if (!guard)
        co_return;
    endFlow();
    notify(notice);
}

void DocumentsScreenState::showHistory(int row)
{
    if (!m_listing->data(m_listing->index(row), ListingModel::HistoryAvailableRole).toBool())
        return;
    if (const auto document = m_listing->documentAt(row))
        showVersionHistory(*document);
}

QCoro::Task<> DocumentsScreenState::showVersionHistory(SafeDocument document)
{
    QPointer<DocumentsScreenState> guard(this);
    UiPort *ui = port();
    const std::shared_ptr<ApiClient> client = api();
    if (!ui || !client)
        co_return;
    auto *state = new VersionHistoryState(client, document, this);
    state->start();
    auto show = ui->showVersionHistory(state);
    const HistoryChoice choice = co_await show;
    if (!guard)
        co_return;
    state->deleteLater();
    if (choice == HistoryChoice::NewVersion) {
        auto run = uploadNewVersion(document);
        co_await run;
    }
}

QCoro::Task<std::optional<QString>> DocumentsScreenState::promptVersionNote()
{
    UiPort *ui = port();
    if (!ui)
        co_return std::nullopt;
    auto ask =
        ui->askText({QStringLiteral("Neue Version hochladen"),
                     QStringLiteral("Änderungsnotiz (optional)"), QStringLiteral("Hochladen")});
    co_return co_await ask;
}

QCoro::Task<> DocumentsScreenState::uploadNewVersion(SafeDocument document)
{
    QPointer<DocumentsScreenState> guard(this);
    QPointer<SignedInSession> session = m_session;
    UiPort *ui = port();
    if (!ui || !session)
        co_return;
    auto choose = ui->chooseFiles({false, {}});
    const std::optional<QStringList> paths = co_await choose;
    if (!guard || !session || !paths || paths->isEmpty())
        co_return;
    auto look = offThread([paths = *paths] { return inspect({paths.first()}); });
    const InspectedFiles files = co_await look;
    if (!guard || !session)
        co_return;
    if (files.tooLarge > 0) {
        notify(QStringLiteral("Datei zu gross (max. 20 MB)."));
        co_return;
    }
    if (files.accepted.isEmpty()) {
        notify(QStringLiteral("Datei konnte nicht gelesen werden."));
        co_return;
    }
    auto ask = promptVersionNote();
    const std::optional<QString> note = co_await ask;
    if (!guard || !session || !note)
        co_return;

    const std::shared_ptr<UploadQueue> queue = session->uploads();
    beginFlow();
    QString notice;
    try {
        auto send = queue->uploadVersion(files.accepted.first(), document.id, *note);
        const qint64 version = co_await send;
        if (!guard)
            co_return;
        auto reload = load();
        co_await reload;
        notice = QStringLiteral("Neue Version gespeichert (v%1).").arg(version);
    } catch (...) {
        notice = QStringLiteral("Hochladen fehlgeschlagen: %1")
                     .arg(shownFailure(std::current_exception()));
    }
    if (!guard)
        co_return;
    endFlow();
    notify(notice);
}

} // namespace aktenhort
