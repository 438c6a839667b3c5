/*
 * Runs the dialogs that create a folder, delete an entry or clear the local data. Each flow builds
 * its steps as a coroutine and passes it to the screen's busy frame together with a notice prefix
 * for failures. Inside, it waits for the user's answer, makes the change and then calls the
 * screen's load(), so the listing shows the result. A flow ends without a change when there is no
 * UI port or the user declines.
 */
#include "screens/documents/change_flows.h"

#include "util/hidden_characters.h"
#include "api/api_client.h"
#include "screens/documents/documents_screen.h"
#include "screens/ui_port.h"
#include "storage/local_store.h"

namespace aktenhort {

template <typename T> QCoro::Task<> ChangeFlows::changeAndReload(QCoro::Task<T> change)
{
    // A change that throws leaves here, so the reload runs after a successful change only.
    co_await m_screen.frame().shown(change);
    auto reload = m_screen.load();
    co_await m_screen.frame().shown(reload);
}

QCoro::Task<> ChangeFlows::createFolder()
{
    auto work = [this]() -> QCoro::Task<> {
        UiPort *ui = m_screen.port();
        const std::shared_ptr<ApiClient> client = m_screen.api();
        if (!ui || !client)
            co_return;
        auto ask = ui->askText(
            {QStringLiteral("Neuer Ordner"), QStringLiteral("Name"), QStringLiteral("Anlegen")});
        const std::optional<QString> answer = co_await m_screen.frame().shown(ask);
        // A cancelled dialog and a name of blanks both come out empty: "  " trims to "" and no
        // folder is made.
        const QString name = answer.value_or(QString()).trimmed();
        if (name.isEmpty())
            co_return;
        // The current folder is read after the answer, so the new one lands where the screen
        // stands by then; at the root the parent is nullopt.
        auto run = changeAndReload(client->createFolder(name, m_screen.currentFolderId()));
        co_await m_screen.frame().shown(run);
    };
    return m_screen.frame().run(work,
                                m_screen.failureNotice(QStringLiteral("Ordner anlegen fehlgeschlagen: ")));
}

QCoro::Task<> ChangeFlows::deleteFolder(SafeFolder folder)
{
    const qint64 id = folder.id;
    return deleteAfter({QStringLiteral("Ordner löschen?"),
                        QStringLiteral("Ordner \"%1\" löschen? Enthaltene Dokumente werden in "
                                       "die übergeordnete Ebene verschoben, nicht gelöscht.")
                            .arg(shownText(folder.name)),
                        QStringLiteral("Löschen"), true},
                       [id](ApiClient &client) { return client.deleteFolder(id); });
}

QCoro::Task<> ChangeFlows::deleteDocument(SafeDocument document)
{
    const qint64 id = document.id;
    return deleteAfter(
        {QStringLiteral("Dokument löschen?"),
         QStringLiteral("\"%1\" wirklich unwiderruflich löschen?").arg(shownText(document.originalFilename)),
         QStringLiteral("Löschen"), true},
        [id](ApiClient &client) { return client.deleteDocument(id); });
}

QCoro::Task<> ChangeFlows::clearLocalData()
{
    auto work = [this]() -> QCoro::Task<> {
        UiPort *ui = m_screen.port();
        if (!ui)
            co_return;
        auto ask = ui->confirm(
            {QStringLiteral("Lokale Daten löschen?"),
             QStringLiteral("Alle Offline-Kopien und gespeicherten Ordneransichten werden von "
                            "diesem Gerät gelöscht. Auf dem Server bleibt alles erhalten."),
             QStringLiteral("Löschen"), true});
        const bool yes = co_await m_screen.frame().shown(ask);
        if (!yes)
            co_return;
        // The store is a local of the coroutine, so it lives until the awaited clearing has
        // finished.
        LocalStore store = m_screen.store();
        auto clear = store.clearLocalData();
        co_await m_screen.frame().shown(clear);
        // The cards drop their offline marks; offline, the listing was
        // the cached one and is gone too.
        auto reload = m_screen.load();
        co_await m_screen.frame().shown(reload);
        m_screen.notify(QStringLiteral("Lokale Daten gelöscht."));
    };
    return m_screen.frame().run(
        work, m_screen.failureNotice(QStringLiteral("Lokale Daten löschen fehlgeschlagen: ")));
}

QCoro::Task<> ChangeFlows::deleteAfter(ConfirmQuestion question,
                                       std::function<QCoro::Task<>(ApiClient &)> change)
{
    // Question and change are captured by value: deleteAfter() is no coroutine itself, so its
    // parameters end on return, while the flow may still wait for the answer.
    auto work = [this, question, change]() -> QCoro::Task<> {
        UiPort *ui = m_screen.port();
        // Holding the shared pointer keeps the client alive while the dialog is open; the change
        // gets a bare reference to it.
        const std::shared_ptr<ApiClient> client = m_screen.api();
        if (!ui || !client)
            co_return;
        auto ask = ui->confirm(question);
        const bool yes = co_await m_screen.frame().shown(ask);
        if (!yes)
            co_return;
        auto run = changeAndReload(change(*client));
        co_await m_screen.frame().shown(run);
    };
    return m_screen.frame().run(work,
                                m_screen.failureNotice(QStringLiteral("Löschen fehlgeschlagen: ")));
}

} // namespace aktenhort
