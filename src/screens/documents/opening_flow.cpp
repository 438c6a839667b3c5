// Opening a document: the offline copy first, otherwise a download (asking
// for the document password when the record says there is one) that becomes
// the offline copy as it arrives, then the picture viewer or the desktop's application.

#include "screens/documents/documents_screen.h"

#include "api/api_client.h"
#include "http/transfer_control.h"
#include "storage/local_store.h"
#include "screens/ui_port.h"

namespace aktenhort {

QCoro::Task<> DocumentsScreenState::openOrDownload(SafeDocument document)
{
    QPointer<DocumentsScreenState> guard(this);
    const std::shared_ptr<ApiClient> client = api();
    if (!client || !port())
        co_return;
    LocalStore localStore = store();

    // Only a regular file counts as a copy (never a planted link).
    bool haveCopy = false;
    QString copyPath;
    try {
        auto check = localStore.isDownloaded(document);
        haveCopy = co_await check;
        if (haveCopy) {
            auto locate = localStore.offlineFilePath(document);
            copyPath = co_await locate;
        }
    } catch (...) {
        haveCopy = false;
    }
    if (!guard)
        co_return;
    if (haveCopy) {
        try {
            auto open = openFile(copyPath, document);
            co_await open;
        } catch (...) {
            // The copy is there; what the desktop makes of it is its own affair.
        }
        co_return;
    }
    if (m_offline) {
        notify(QStringLiteral("Offline: Datei ist noch nicht lokal gespeichert."));
        co_return;
    }

    std::optional<QString> password;
    if (document.hasPassword) {
        UiPort *ui = port();
        if (!ui)
            co_return;
        auto ask = ui->askPassword();
        password = co_await ask;
        if (!guard || !password)
            co_return;
    }

    const qint64 id = document.id;
    m_listing->setBusy(id, true);
    std::optional<QString> failure;
    try {
        // The body goes straight into a temporary file that becomes the
        // offline copy only once all of it has arrived.
        auto begin = localStore.beginOfflineCopy(document);
        const std::shared_ptr<OfflineCopy> copy = co_await begin;
        auto control = std::make_shared<TransferControl>();
        QObject::connect(
            control.get(), &TransferControl::progress, m_listing,
            [listing = QPointer<ListingModel>(m_listing), id](qint64 done, qint64 total) {
                if (listing && total > 0)
                    listing->setProgress(id, double(done) / double(total));
            });
        auto download = client->downloadDocumentTo(id, password, copy, control);
        co_await download;
        password.reset();
        auto commit = copy->commit();
        const QString path = co_await commit;
        if (!guard)
            co_return;
        m_listing->setDownloaded({{id, true}});
        auto open = openFile(path, document);
        co_await open;
    } catch (const DocPasswordRequiredException &) {
        failure = QStringLiteral("Passwort erforderlich.");
    } catch (...) {
        failure = QStringLiteral("Fehler: %1").arg(shownFailure(std::current_exception()));
    }
    if (!guard)
        co_return;
    m_listing->setBusy(id, false);
    if (failure)
        notify(*failure);
}

QCoro::Task<> DocumentsScreenState::openFile(QString path, SafeDocument document)
{
    QPointer<DocumentsScreenState> guard(this);
    UiPort *ui = port();
    if (!ui)
        co_return;
    // The record's type alone decides; the file name's extension does not.
    if (document.mimeType.value_or(QString()).toLower().startsWith(u"image/")) {
        auto show = ui->showPicture(path, document.originalFilename);
        co_await show;
    } else {
        auto open = ui->openFile(path);
        co_await open;
    }
}

} // namespace aktenhort
