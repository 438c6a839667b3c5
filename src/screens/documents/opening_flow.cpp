/*
 * Opens a document or saves a copy of it elsewhere, and turns failures into notices on the screen.
 * open and saveAs each wrap a private coroutine in the screen's busy frame and give it a reporter
 * for what it throws. Both look for a local copy with offlineCopy, fall back to download when
 * online, and end with a local path that goes to show or to the export. Client and store are taken
 * from the screen before the first wait and kept in the coroutine, while the listing model
 * receives the busy mark, the progress and the downloaded mark.
 */
#include "screens/documents/opening_flow.h"

#include "util/hidden_characters.h"
#include "util/off_thread.h"
#include "util/runnable_file.h"
#include "screens/screens_log.h"
#include "api/api_client.h"
#include "http/transfer_control.h"
#include "screens/documents/documents_screen.h"
#include "screens/ui_port.h"
#include "storage/file_export.h"
#include "storage/local_store.h"
#include "storage/offline_files.h"

#include <QFileInfo>
#include <QPointer>

namespace aktenhort {

namespace {

// The offline copy's path; a failed look counts as no copy. Only a regular
// file counts as a copy (never a planted link). Online, a copy whose size is
// not the one the listing gives is out of date and is fetched again.
QCoro::Task<std::optional<QString>> offlineCopy(LocalStore store, SafeDocument document,
                                                bool online)
{
    try {
        auto measure = store.offlineCopySizes({document});
        const QList<qint64> sizes = co_await measure;
        // An empty answer and a negative size both mean no copy. A size of 0 is valid, so a stored
        // empty file still counts as one.
        if (sizes.value(0, -1) < 0)
            co_return std::nullopt;
        // With 2048 bytes listed and 1024 on disk, the copy is refused online and the caller
        // downloads again. Offline the same copy is accepted, since no newer one can be fetched.
        if (online && sizes.value(0) != document.fileSize) {
            qCInfo(lcScreens, "offline copy of %lld has another size than listed, fetched again",
                   static_cast<long long>(document.id));
            co_return std::nullopt;
        }
        auto locate = store.offlineFilePath(document);
        // Awaited inside the try, so a failure to locate the file also ends as no copy instead of
        // reaching the caller.
        co_return co_await locate;
    } catch (...) {
        // Without a usable copy the document is downloaded again.
        qCInfo(lcScreens, "offline copy not usable: %s",
               qUtf8Printable(shownFailure(std::current_exception())));
        co_return std::nullopt;
    }
}

// The body goes straight into a temporary file that becomes the offline copy
// only once all of it has arrived; the card shows the progress meanwhile.
QCoro::Task<QString> download(std::shared_ptr<ApiClient> client, LocalStore store,
                              SafeDocument document, std::optional<QString> password,
                              QPointer<ListingModel> listing)
{
    const qint64 id = document.id;
    auto begin = store.beginOfflineCopy(document);
    const std::shared_ptr<OfflineCopy> copy = co_await begin;
    auto control = std::make_shared<TransferControl>();
    // The listing is the context object, so the connection ends when the model is destroyed. The
    // total must be above 0 because it is the divisor: 512 of 2048 bytes gives 0.25, while a total
    // of 0 leaves the card's progress as it was.
    QObject::connect(control.get(), &TransferControl::progress, listing.data(),
                     [listing, id](qint64 done, qint64 total) {
                         if (listing && total > 0)
                             listing->setProgress(id, double(done) / double(total));
                     });
    auto transfer = client->downloadDocumentTo(id, std::move(password), copy, control);
    co_await transfer;
    // Reached only if the transfer did not throw, so a download that broke off is not committed
    // here. The result is the path of the finished copy.
    auto commit = copy->commit();
    co_return co_await commit;
}

// prefix: "Fehler: " when opening, "Speichern fehlgeschlagen: " when saving.
QString failureText(std::exception_ptr failure, const QString &prefix)
{
    // Rethrown because only a catch clause can tell the exception's type. The pointer must not be
    // null, which std::rethrow_exception does not allow. A missing document password gets its own
    // sentence without the prefix.
    try {
        std::rethrow_exception(failure);
    } catch (const DocPasswordRequiredException &) {
        return QStringLiteral("Passwort erforderlich.");
    } catch (...) {
        return prefix + shownFailure(std::current_exception());
    }
}

QString openingFailure(std::exception_ptr failure)
{
    return failureText(std::move(failure), QStringLiteral("Fehler: "));
}

QString savingFailure(std::exception_ptr failure)
{
    return failureText(std::move(failure), QStringLiteral("Speichern fehlgeschlagen: "));
}

const QString kNotStoredOffline =
    QStringLiteral("Offline: Datei ist noch nicht lokal gespeichert.");

} // namespace

QCoro::Task<> OpeningFlow::open(SafeDocument document)
{
    return m_screen.frame().run(
        [this, document] { return openOrDownload(document); },
        [this](std::exception_ptr failure) { m_screen.notify(openingFailure(failure)); });
}

// Stops at the offline copy if there is one, even when showing it fails. Without a copy it only
// notifies when offline, and otherwise downloads and shows the file, with the card marked busy
// until both are over.
QCoro::Task<> OpeningFlow::openOrDownload(SafeDocument document)
{
    BusyFrame &frame = m_screen.frame();
    const std::shared_ptr<ApiClient> client = m_screen.api();
    if (!client || !m_screen.port())
        co_return;
    const LocalStore store = m_screen.store();

    auto look = offlineCopy(store, document, !m_screen.offline());
    const std::optional<QString> copy = co_await frame.shown(look);
    if (copy) {
        auto open = show(*copy, document);
        // The copy is there; what the desktop makes of it is its own affair.
        co_await frame.attempt(open);
        co_return;
    }
    if (m_screen.offline()) {
        m_screen.notify(kNotStoredOffline);
        co_return;
    }

    std::optional<QString> password;
    // Asked before the busy mark is set, so a dismissed dialog can simply return with nothing to
    // undo. The port is fetched anew because a wait has passed since it was last checked.
    if (document.hasPassword) {
        UiPort *ui = m_screen.port();
        if (!ui)
            co_return;
        auto ask = ui->askPassword();
        password = co_await frame.shown(ask);
        if (!password)
            co_return;
    }

    const qint64 id = document.id;
    ListingModel *listing = m_screen.listing();
    listing->setBusy(id, true);
    auto fetch = download(client, store, document, std::move(password), listing);
    // attempt hands a failure back as a value, so the line that clears the busy mark is reached
    // whether or not the download worked.
    const Outcome<QString> fetched = co_await frame.attempt(fetch);
    Outcome<void> opened;
    if (fetched) {
        // Set before showing, because the file is stored even if the viewer or the application
        // then fails.
        listing->setDownloaded({{id, true}});
        auto open = show(*fetched.value, document);
        opened = co_await frame.attempt(open);
    }
    listing->setBusy(id, false);
    // After a failed download that failure is the one to report; after a good one only show can
    // have failed. A null pointer means there is nothing to tell.
    if (const std::exception_ptr failure = fetched ? opened.failure : fetched.failure)
        m_screen.notify(openingFailure(failure));
}

QCoro::Task<> OpeningFlow::saveAs(SafeDocument document)
{
    return m_screen.frame().run(
        [this, document] { return saveCopy(document); },
        [this](std::exception_ptr failure) { m_screen.notify(savingFailure(failure)); });
}

// Settles the copy, the target and the password before fetching, so a dismissed dialog ends the
// flow without a transfer or a written file.
QCoro::Task<> OpeningFlow::saveCopy(SafeDocument document)
{
    BusyFrame &frame = m_screen.frame();
    const std::shared_ptr<ApiClient> client = m_screen.api();
    UiPort *ui = m_screen.port();
    if (!client || !ui)
        co_return;
    const LocalStore store = m_screen.store();
    // Read once, so the lookup and the notice after it judge by the same state even if the
    // connection changes during the wait.
    const bool online = !m_screen.offline();

    auto look = offlineCopy(store, document, online);
    std::optional<QString> copy = co_await frame.shown(look);
    // Said before the dialog: choosing a place would lead nowhere.
    if (!copy && !online) {
        m_screen.notify(kNotStoredOffline);
        co_return;
    }
    QString suggested = storage::plainFileName(document.originalFilename);
    if (suggested.isEmpty())
        suggested = QStringLiteral("Dokument");
    auto choose = ui->chooseSaveTarget(suggested);
    const std::optional<QString> target = co_await frame.shown(choose);
    if (!target)
        co_return;

    if (!copy) {
        // Fetched the way opening fetches, so the offline copy is made too.
        std::optional<QString> password;
        if (document.hasPassword) {
            auto ask = ui->askPassword();
            password = co_await frame.shown(ask);
            if (!password)
                co_return;
        }
        const qint64 id = document.id;
        ListingModel *listing = m_screen.listing();
        listing->setBusy(id, true);
        auto fetch = download(client, store, document, std::move(password), listing);
        const Outcome<QString> fetched = co_await frame.attempt(fetch);
        listing->setBusy(id, false);
        // Thrown on only after the busy mark is cleared; the reporter in saveAs then puts the
        // prefix for saving in front.
        if (!fetched)
            std::rethrow_exception(fetched.failure);
        listing->setDownloaded({{id, true}});
        copy = *fetched.value;
    }

    // The closure holds its own copies of both paths, as it runs on another thread. The notice
    // that follows is reached only if the export did not throw.
    auto write = offThread([source = *copy, path = *target] { storage::exportFile(source, path); });
    co_await frame.shown(write);
    m_screen.notify(
        QStringLiteral("„%1“ gespeichert.").arg(shownText(QFileInfo(*target).fileName())));
}

// A record without a type counts as no picture and goes to the desktop's application. Lower-casing
// the type lets "Image/PNG" match as well.
QCoro::Task<> OpeningFlow::show(QString path, SafeDocument document)
{
    UiPort *ui = m_screen.port();
    if (!ui)
        co_return;
    // The record's type alone decides; the file name's extension does not.
    if (document.mimeType.value_or(QString()).toLower().startsWith(u"image/")) {
        auto picture = ui->showPicture(path, shownText(document.originalFilename));
        co_await m_screen.frame().shown(picture);
    } else {
        // The server chose the name and the content; a program or script
        // must not start with one click.
        auto judge = offThread([path] { return mayRunCode(path); });
        // The file is examined off the calling thread. The question appears only if mayRunCode
        // says yes, and declining it returns before openFile.
        if (co_await m_screen.frame().shown(judge)) {
            auto ask = ui->confirm(
                {QStringLiteral("Programm öffnen?"),
                 QStringLiteral("„%1“ ist ein Programm oder Skript und kann beim Öffnen Befehle "
                                "ausführen. Trotzdem öffnen?")
                     .arg(shownText(document.originalFilename)),
                 QStringLiteral("Öffnen"), true});
            if (!co_await m_screen.frame().shown(ask))
                co_return;
        }
        auto open = ui->openFile(path);
        co_await m_screen.frame().shown(open);
    }
}

} // namespace aktenhort
