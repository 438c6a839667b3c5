// Creating and deleting: a dialog, the change on the server, the reload,
// and at most one notice.

#include "screens/documents/documents_screen.h"

#include "api/api_client.h"
#include "screens/ui_port.h"

namespace aktenhort {

template <typename Change>
QCoro::Task<> DocumentsScreenState::changeAndReload(QString failurePrefix, Change change)
{
    QPointer<DocumentsScreenState> guard(this);
    std::optional<QString> failure;
    try {
        auto request = change();
        co_await request;
        if (!guard)
            co_return;
        auto reload = load();
        co_await reload;
    } catch (...) {
        failure = shownFailure(std::current_exception());
    }
    // Also when the change went through and only the reload failed.
    if (guard && failure)
        notify(failurePrefix + *failure);
}

void DocumentsScreenState::createFolder()
{
    if (!m_offline)
        createFolderFlow();
}

QCoro::Task<> DocumentsScreenState::createFolderFlow()
{
    QPointer<DocumentsScreenState> guard(this);
    UiPort *ui = port();
    const std::shared_ptr<ApiClient> client = api();
    if (!ui || !client)
        co_return;
    auto ask = ui->askText(
        {QStringLiteral("Neuer Ordner"), QStringLiteral("Name"), QStringLiteral("Anlegen")});
    const std::optional<QString> answer = co_await ask;
    if (!guard || !answer)
        co_return;
    const QString name = answer->trimmed();
    if (name.isEmpty())
        co_return;
    const std::optional<qint64> parent = currentFolderId();
    auto run =
        changeAndReload(QStringLiteral("Ordner anlegen fehlgeschlagen: "),
                        [client, name, parent] { return client->createFolder(name, parent); });
    co_await run;
}

void DocumentsScreenState::deleteEntry(int row)
{
    if (const auto folder = m_listing->folderAt(row)) {
        if (!m_offline)
            confirmDeleteFolder(*folder);
    } else if (const auto document = m_listing->documentAt(row)) {
        if (m_listing->data(m_listing->index(row), ListingModel::DeleteAvailableRole).toBool())
            confirmDeleteDocument(*document);
    }
}

void DocumentsScreenState::longPress(int row)
{
    if (!m_listing->data(m_listing->index(row), ListingModel::LongPressEnabledRole).toBool())
        return;
    if (const auto folder = m_listing->folderAt(row))
        confirmDeleteFolder(*folder);
    else if (const auto document = m_listing->documentAt(row))
        showVersionHistory(*document);
}

QCoro::Task<> DocumentsScreenState::confirmDeleteFolder(SafeFolder folder)
{
    QPointer<DocumentsScreenState> guard(this);
    UiPort *ui = port();
    const std::shared_ptr<ApiClient> client = api();
    if (!ui || !client)
        co_return;
    auto ask = ui->confirm({QStringLiteral("Ordner löschen?"),
                            QStringLiteral("Ordner \"%1\" löschen? Enthaltene Dokumente werden in "
                                           "die übergeordnete Ebene verschoben, nicht gelöscht.")
                                .arg(folder.name),
                            QStringLiteral("Löschen"), true});
    const bool yes = co_await ask;
    if (!guard || !yes)
        co_return;
    const qint64 id = folder.id;
    auto run = changeAndReload(QStringLiteral("Löschen fehlgeschlagen: "),
                               [client, id] { return client->deleteFolder(id); });
    co_await run;
}

QCoro::Task<> DocumentsScreenState::confirmDeleteDocument(SafeDocument document)
{
    QPointer<DocumentsScreenState> guard(this);
    UiPort *ui = port();
    const std::shared_ptr<ApiClient> client = api();
    if (!ui || !client)
        co_return;
    auto ask = ui->confirm(
        {QStringLiteral("Dokument löschen?"),
         QStringLiteral("\"%1\" wirklich unwiderruflich löschen?").arg(document.originalFilename),
         QStringLiteral("Löschen"), true});
    const bool yes = co_await ask;
    if (!guard || !yes)
        co_return;
    const qint64 id = document.id;
    auto run = changeAndReload(QStringLiteral("Löschen fehlgeschlagen: "),
                               [client, id] { return client->deleteDocument(id); });
    co_await run;
}

} // namespace aktenhort
