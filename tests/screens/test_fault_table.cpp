// Every flow of the sign-in and main screens against every fault a server or
// the disk can throw at it: the state objects over real sockets to the
// scripted server and the real local storage. Each row checks the German
// text shown, that the busy state has ended, that the listing cache and the
// offline copies are as before, and that the same action then works.

#include "documents_test_util.h"
#include "scripted_server.h"

#include "screens/dialogs/member_picker.h"
#include "screens/dialogs/version_history.h"
#include "screens/documents/change_flows.h"
#include "screens/documents/upload_flows.h"
#include "screens/login/login_screen.h"
#include "storage/fault_injection.h"

#include <QCoro/QCoroTimer>

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace aktenhort;
using namespace aktenhort::test;
using namespace std::chrono_literals;

namespace {

// The user actions under test. A new one needs its request in firstRequest(), a good answer for
// that request, a branch in start(), rows in faults_data() and, if it reports success, a text in
// success().
enum class Flow {
    SignIn,
    Listing,
    Opening,
    Upload,
    NewVersion,
    Import,
    Versions,
    Members,
    Create,
    Delete,
    SignOut
};

// Slow is the one fault that still ends well: the good answer comes, only late. DiskFull leaves
// the server's answers alone and makes local writing fail.
enum class Fault { Slow, Reset, HtmlPage, Garbage, Refused, DiskFull };

// The tests compare these texts exactly, some of them with the flow's own words in front, so a
// changed wording in the screens has to be changed here too.
const QString kCutOff = QStringLiteral("Die Verbindung zum Server wurde unterbrochen, bevor seine "
                                       "Antwort vollständig war. Bitte versuche es erneut.");
// The number is the HTTP status that came with the unreadable body: 502 for the HTML page here,
// 200 for the garbage below.
const QString kHtml = QStringLiteral("Ungueltige Antwort vom Server (502).");
const QString kGarbage = QStringLiteral("Ungueltige Antwort vom Server (200).");
const QString kRefused = QStringLiteral("Nicht angemeldet.");
const QString kDiskFull = QStringLiteral("Kein Platz mehr auf dem Datenträger. Gib "
                                         "Speicherplatz frei und versuche es erneut.");
// Has to match kRootListing: one folder and two documents.
const QString kOnline = QStringLiteral("3 Einträge");
const QString kOffline = QStringLiteral("Offline · zuletzt bekannter Stand");
const QString kExpired = QStringLiteral("Anmeldung abgelaufen");

// Served for each load of the root level, before and after the fault. As it does not change, a
// reload that works leaves the cache as it was.
const QByteArray kRootListing =
    listingJson({{17, QStringLiteral("Verträge")}},
                {{10, QStringLiteral("Bericht.pdf")}, {11, QStringLiteral("Alt.pdf")}});
// 17 bytes repeated 256 times, 4352 in all, the same size the version history answer gives for
// this file.
const QByteArray kDocument = QByteArray("%PDF-1.4 Bericht\n").repeated(256);
// The content of the offline copy that exists before the fault; it differs from the download, so a
// mix-up between the two would show.
const QByteArray kOldCopy = "%PDF-1.4 alte Kopie";

// The server's answer to a request that works.
QByteArray goodAnswer(const QByteArray &method, const QByteArray &target)
{
    // Builds the complete raw response, head and body, because scriptFault() needs the bytes
    // themselves to cut one off in the middle.
    const auto ok = [](const QByteArray &data) {
        return ScriptedServer::rawResponse(200, ScriptedServer::okBody(data), "application/json");
    };
    // The token differs from the "tok-1" that the main screen's rows start with.
    if (method == "POST" && target == "/mobile/auth/login")
        return ok(R"({"token":"tok-2","user":{"id":1,"name":"Anna"}})");
    // Targets are compared whole, with their query. A request built differently falls through to
    // the 404 at the end and makes its row fail.
    if (method == "GET" && target == "/mobile/dokumente?limit=200&offset=0")
        return ok(kRootListing);
    if (method == "GET" && target == "/mobile/dokumente/10/download")
        return ScriptedServer::rawResponse(200, kDocument, "application/pdf");
    if (method == "POST" && target == "/mobile/dokumente")
        return ok(R"({"id":30})");
    if (method == "POST" && target == "/mobile/dokumente/10/versions")
        return ok(R"({"version":2})");
    if (method == "POST" && target == "/mobile/dokumente/import-archiv")
        return ok(R"({"imported":1})");
    if (method == "GET" && target == "/mobile/dokumente/10/versions")
        return ok(R"({"versions":[{"version_number":1,"original_filename":"Bericht.pdf",)"
                  R"("file_size":4352,"uploaded_at":"2024-03-05T10:00:00Z","username":"anna"}]})");
    if (method == "GET" && target == "/mobile/mitglieder?status=nur_accounts&limit=200")
        return ok(R"({"members":[{"user_id":3,"firstname":"Bea","lastname":"Berg"}]})");
    if (method == "POST" && target == "/mobile/dokumente/ordner")
        return ok(R"({"id":5,"name":"Neu"})");
    if (method == "DELETE" && (target == "/mobile/dokumente/10" || target == "/mobile/auth/logout"))
        return ok("{}");
    // Any request the flows are not expected to make gets a proper refusal, so it does not hang
    // until a timeout.
    return ScriptedServer::rawResponse(404, R"({"ok":false,"error":"Unbekannter Pfad."})",
                                       "application/json");
}

// The first request of each flow: the one that meets the fault.
QPair<QByteArray, QByteArray> firstRequest(Flow flow)
{
    // Each pair has to be one that goodAnswer() knows, or the slow and reset faults would be made
    // from its 404 answer. With no default branch, a compiler can warn about a flow that was
    // forgotten.
    switch (flow) {
    case Flow::SignIn:
        return {"POST", "/mobile/auth/login"};
    case Flow::Listing:
        return {"GET", "/mobile/dokumente?limit=200&offset=0"};
    case Flow::Opening:
        return {"GET", "/mobile/dokumente/10/download"};
    case Flow::Upload:
        return {"POST", "/mobile/dokumente"};
    case Flow::NewVersion:
        return {"POST", "/mobile/dokumente/10/versions"};
    case Flow::Import:
        return {"POST", "/mobile/dokumente/import-archiv"};
    case Flow::Versions:
        return {"GET", "/mobile/dokumente/10/versions"};
    case Flow::Members:
        return {"GET", "/mobile/mitglieder?status=nur_accounts&limit=200"};
    case Flow::Create:
        return {"POST", "/mobile/dokumente/ordner"};
    case Flow::Delete:
        return {"DELETE", "/mobile/dokumente/10"};
    case Flow::SignOut:
        return {"DELETE", "/mobile/auth/logout"};
    }
    return {};
}

// The answer the fault stands for, in place of the good one.
void scriptFault(ScriptedServer &server, Flow flow, Fault fault)
{
    // The fault is queued for the flow's first request only. Later ones, such as the reload after
    // an upload, are left to the handler the test installs.
    const auto [method, target] = firstRequest(flow);
    const QByteArray good = goodAnswer(method, target);
    switch (fault) {
    case Fault::Slow:
        // Long enough for run() to look at the busy state while the answer is still held back.
        server.enqueueSlow(good, 300ms);
        break;
    case Fault::Reset: {
        // The whole head with its Content-Length, then half of the body.
        const qsizetype bodyStart = good.indexOf("\r\n\r\n") + 4;
        // For the download's body of 4352 bytes, 2176 are sent before the reset. The head still
        // promises the full length, so the client can tell that the answer is incomplete.
        server.enqueueReset(good.left(bodyStart + (good.size() - bodyStart) / 2));
        break;
    }
    case Fault::HtmlPage:
        server.enqueue(502,
                       "<html><head><title>502 Bad Gateway</title></head><body><h1>Bad "
                       "Gateway</h1></body></html>",
                       "text/html");
        break;
    case Fault::Garbage:
        if (flow == Flow::Opening) {
            // A download takes any bytes as the document: its garbage is a
            // body that breaks the framing.
            server.enqueueRaw("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n10\r\n%PDF-1.4 Anfang\r\n"
                              "zz keine Länge\r\n");
        } else {
            // The status and content type promise JSON, but the bytes are not even valid UTF-8, so
            // only reading the body can reveal the fault.
            server.enqueue(200, QByteArray("\x89PNG\r\n\x1a\n\xff\xfe{\"ok\":tru"),
                           "application/json");
        }
        break;
    case Fault::Refused:
        // An envelope with the server's own text, which most flows pass on, some behind a prefix.
        server.enqueueError(kRefused, 401);
        break;
    case Fault::DiskFull:
        break; // the disk, not the server
    }
}

struct Expected {
    QString message;  // the one text shown (notice, error box, dialog); "" none
    QString subtitle; // the main screen's second title line afterwards
};

// What a flow shows when it worked.
Expected success(Flow flow)
{
    // Used in two ways: as the outcome of the repeated action, and to judge from a row's expected
    // values whether the faulty run had already worked. Flows that are not listed show no text
    // when they succeed.
    switch (flow) {
    case Flow::Upload:
        return {QStringLiteral("1 hochgeladen"), kOnline};
    case Flow::NewVersion:
        return {QStringLiteral("Neue Version gespeichert (v2)."), kOnline};
    case Flow::Import:
        return {QStringLiteral("Archiv: 1 importiert."), kOnline};
    default:
        return {QString(), kOnline};
    }
}

QCoro::Task<> untilLoaded(LoadedList *list)
{
    // Polls every 5 ms and has no limit of its own, so the list must stay alive until its loading
    // ends, whether with rows or with an error.
    while (list->loading()) {
        auto pause = QCoro::sleepFor(5ms);
        co_await pause;
    }
}

} // namespace

// Lets the enum be stored as a value in the test data table. The macro specialises a template, so
// it stands outside the unnamed namespace and before the first column that uses the type.
Q_DECLARE_METATYPE(Flow)
Q_DECLARE_METATYPE(Fault)

class FaultTableTest : public QObject {
    Q_OBJECT

private:
    // A directory for the files to be uploaded, apart from the screen's own storage; it is deleted
    // together with the test object.
    QTemporaryDir m_files;
    QString m_upload;
    QString m_archive;

    // One row's world: a server, a store holding a cached listing and an
    // offline copy, and either the sign-in screen or the main screen showing
    // the root level.
    struct World {
        // The order of the members matters: they are destroyed from the last to the first, so the
        // spies and the sign-in state go before the screen whose port they use, and the server
        // goes last.
        ScriptedServer server;
        Screen screen;
        // Set only in the sign-in rows. The helpers test this pointer to tell which screen they
        // deal with, as the main screen's state is not opened in those rows.
        std::unique_ptr<LoginScreenState> login;
        std::unique_ptr<QSignalSpy> signedIn;
        std::unique_ptr<QSignalSpy> signedOut;
        // Becomes null by itself when the dialog's list is destroyed, so busy() can still ask for
        // it after the dialog has closed.
        QPointer<LoadedList> dialog; // the versions' or members' list, while open
        QString dialogError;
        // -1 means that no dialog has reported, which differs from 0, the result of a load that
        // failed.
        int dialogRows = -1;
        bool busyWhileWaiting = false;
    };

    // The id has to be 10, since the download, version and delete targets in goodAnswer() contain
    // it.
    static SafeDocument bericht()
    {
        SafeDocument d = document(10, QStringLiteral("Bericht.pdf"));
        d.mimeType = QStringLiteral("application/pdf");
        return d;
    }

    // A task with nothing to do, for the actions that are started by a plain call and give no task
    // back. Their end is seen only through busy().
    static QCoro::Task<> done() { co_return; }

    bool busy(const World &world) const
    {
        if (world.login)
            return world.login->busy();
        // Three signs of work are combined: the state's own actions, the listing's load, and the
        // list in an open dialog. One of them alone would let run() return too early.
        return world.screen.state->busy() || world.screen.state->loading() ||
               (world.dialog && world.dialog->loading());
    }

    // The text the flow showed: the sign-in box, the dialog's error or the
    // notices (at most one).
    QString shownMessage(const World &world, qsizetype noticesBefore) const
    {
        if (world.login)
            return world.login->error();
        if (!world.dialogError.isEmpty())
            return world.dialogError;
        // Notices pile up over both runs, so only those added since the run began count. Should
        // there be more than one, they are joined with a bar and no longer match the expected
        // text.
        const QStringList notices = world.screen.port.notices.mid(noticesBefore);
        return notices.join(u'|');
    }

    // Starts the flow; completes when its state says it has ended.
    QCoro::Task<> start(World &world, Flow flow)
    {
        // Answers for the scripted port are queued before the flow starts, because it asks for
        // them on its way; each run uses up what it queued and the second run queues its own.
        DocumentsScreenState *state = world.screen.state.get();
        ScriptedUiPort &port = world.screen.port;
        switch (flow) {
        case Flow::SignIn:
            world.login->login();
            return done();
        case Flow::Listing:
            state->refresh();
            return done();
        case Flow::Opening:
            return state->openOrDownload(bericht());
        case Flow::Upload:
            port.fileAnswers.append(QStringList{m_upload});
            // Accepts the upload options without changing them.
            port.uploadOptionsScript = [](UploadOptionsState *) -> QCoro::Task<bool> {
                co_return true;
            };
            return state->uploadFiles();
        case Flow::NewVersion:
            port.fileAnswers.append(QStringList{m_upload});
            port.textAnswers.append(QStringLiteral("Korrektur"));
            return state->uploads().uploadNewVersion(bericht());
        case Flow::Import:
            port.fileAnswers.append(QStringList{m_archive});
            return state->uploads().importArchive();
        case Flow::Versions:
            // The closure stays in the port while its coroutine is suspended. The coroutine reads
            // the captured world through it, so the script must not be replaced before the dialog
            // has ended.
            port.historyScript =
                [&world](VersionHistoryState *history) -> QCoro::Task<HistoryChoice> {
                world.dialog = history;
                auto loaded = untilLoaded(history);
                co_await loaded;
                // Error and row count are copied out now, because the list need not outlive the
                // dialog.
                world.dialogError = history->error();
                world.dialogRows = history->rowCount();
                co_return HistoryChoice::Closed;
            };
            return state->uploads().showVersionHistory(bericht());
        case Flow::Members:
            // Works like the history script but returns false, so the picker closes without a
            // choice; only its loading is of interest.
            port.memberPickerScript = [&world](MemberPickerState *picker) -> QCoro::Task<bool> {
                world.dialog = picker;
                auto loaded = untilLoaded(picker);
                co_await loaded;
                world.dialogError = picker->error();
                world.dialogRows = picker->rowCount();
                co_return false;
            };
            return pickMembers(state);
        case Flow::Create:
            port.textAnswers.append(QStringLiteral("Neu"));
            return state->changes().createFolder();
        case Flow::Delete:
            // Agrees to the question asked before deleting; without a yes no request would be
            // sent.
            port.confirmAnswers.append(true);
            return state->changes().deleteDocument(bericht());
        case Flow::SignOut:
            state->logout();
            return done();
        }
        return done();
    }

    static QCoro::Task<> pickMembers(DocumentsScreenState *state)
    {
        // Drops the picker's result, so that start() can return the same kind of task for each
        // flow. The empty argument means that nobody is chosen beforehand.
        auto pick = state->uploads().pickMembers({});
        co_await pick;
    }

    // Runs the flow to its end and gives the text it showed. With slow,
    // notes whether the flow was busy while the server held its request.
    QString run(World &world, Flow flow, bool slow = false)
    {
        // One sign-out at a time tells the server: the one before has to end.
        if (flow == Flow::SignOut && world.screen.state && world.screen.state->session() &&
            !QTest::qWaitFor([&] { return !world.screen.state->session()->hasPendingWork(); },
                             kWait))
            return QStringLiteral("<sign-out before still running>");
        // The counts are taken before the flow starts, since it can show a notice or send its
        // request while start() is still running.
        const qsizetype noticesBefore = world.screen.port.notices.size();
        const qsizetype signOutsBefore = world.signedOut ? world.signedOut->size() : 0;
        const int requestsBefore = int(world.server.requests().size());
        // The same world is used for the repeated action, so what the first run's dialog left
        // behind has to be cleared.
        world.dialogError.clear();
        world.dialogRows = -1;
        world.busyWhileWaiting = false;
        // The task is kept and not awaited yet, so the busy state can be looked at while the
        // server holds the answer back.
        QCoro::Task<> task = start(world, flow);
        // The sign-out tells the server only afterwards, in the background.
        if (slow && world.server.waitForRequests(requestsBefore + 1))
            world.busyWhileWaiting = busy(world) || flow == Flow::SignOut;
        // The end of the task is not enough: signing in, refreshing and signing out return one
        // that is already finished, so the wait for busy() to end follows.
        awaitTask(std::move(task));
        // A wait that runs out returns a text no row expects, so the failed comparison names the
        // reason.
        if (!QTest::qWaitFor([&] { return !busy(world); }, kWait))
            return QStringLiteral("<still busy>");
        // After a local sign-out that worked, the request still has to reach the server. Waiting
        // for it here makes sure this run's request meets the fault, not that of the repeated
        // action. A sign-out that failed locally gives no signal and is not waited for.
        if (flow == Flow::SignOut && world.signedOut->size() > signOutsBefore &&
            !world.server.waitForRequests(requestsBefore + 1))
            return QStringLiteral("<server not told>");
        return shownMessage(world, noticesBefore);
    }

private slots:
    // Runs once before the rows. The files are only read by the flows, so all rows can share them.
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        m_upload = m_files.filePath(QStringLiteral("neu.pdf"));
        m_archive = m_files.filePath(QStringLiteral("Belege.zip"));
        QVERIFY(writeFile(m_upload, "%PDF-1.4 neu"));
        QVERIFY(writeFile(m_archive, QByteArray("PK\x03\x04 Archiv", 12)));
    }

    // Runs after each row, also after one that stopped at a failed check while the disk was still
    // set to full, so the next row starts with a working disk.
    void cleanup() { storage::faults::reset(); }

    void faults_data()
    {
        QTest::addColumn<Flow>("flow");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("subtitle");

        // The subtitle defaults to the online count, so a row names one only where the fault is
        // expected to change the main screen's listing.
        const auto row = [](const char *name, Flow flow, Fault fault, const QString &message,
                            const QString &subtitle = kOnline) {
            QTest::newRow(name) << flow << fault << message << subtitle;
        };

        const QString noText;
        row("sign-in, slow answer", Flow::SignIn, Fault::Slow, noText);
        row("sign-in, reset in the body", Flow::SignIn, Fault::Reset, kCutOff);
        row("sign-in, HTML error page", Flow::SignIn, Fault::HtmlPage, kHtml);
        row("sign-in, 200 with garbage", Flow::SignIn, Fault::Garbage, kGarbage);
        row("sign-in, 401", Flow::SignIn, Fault::Refused, kRefused);
        // The server accepts the sign-in, but the session cannot be stored, so the whole sign-in
        // counts as failed.
        row("sign-in, disk full", Flow::SignIn, Fault::DiskFull, kDiskFull);

        // A listing the server cannot deliver (or that cannot be stored) is
        // the cached one, marked as such; no notice.
        row("listing, slow answer", Flow::Listing, Fault::Slow, noText);
        row("listing, reset in the body", Flow::Listing, Fault::Reset, noText, kOffline);
        row("listing, HTML error page", Flow::Listing, Fault::HtmlPage, noText, kOffline);
        row("listing, 200 with garbage", Flow::Listing, Fault::Garbage, noText, kOffline);
        row("listing, 401", Flow::Listing, Fault::Refused, noText, kExpired);
        // The listing arrives but cannot be written to the cache, so the older cached one is shown
        // and marked as offline.
        row("listing, disk full", Flow::Listing, Fault::DiskFull, noText, kOffline);

        const QString error = QStringLiteral("Fehler: ");
        row("opening, slow answer", Flow::Opening, Fault::Slow, noText);
        row("opening, reset in the body", Flow::Opening, Fault::Reset, error + kCutOff);
        // A download answers an error status with its own wording instead of the generic text for
        // an unreadable answer.
        row("opening, HTML error page", Flow::Opening, Fault::HtmlPage,
            QStringLiteral("Fehler: Download fehlgeschlagen (502)."));
        // The same text as for the reset: a broken chunk and a lost connection both leave the
        // document incomplete.
        row("opening, 200 with garbage", Flow::Opening, Fault::Garbage, error + kCutOff);
        // For a download a 401 is taken as a request for the document's password, not as an
        // expired sign-in.
        row("opening, 401", Flow::Opening, Fault::Refused,
            QStringLiteral("Passwort erforderlich."));
        row("opening, disk full", Flow::Opening, Fault::DiskFull, error + kDiskFull);

        // The summary counts a failed file; the reload afterwards says the rest.
        const QString failed = QStringLiteral("1 fehlgeschlagen (neu.pdf)");
        row("upload, slow answer", Flow::Upload, Fault::Slow, QStringLiteral("1 hochgeladen"));
        // Only the upload meets the fault. The reload after it gets the good listing, so the
        // subtitle stays online.
        row("upload, reset in the body", Flow::Upload, Fault::Reset, failed);
        row("upload, HTML error page", Flow::Upload, Fault::HtmlPage, failed);
        row("upload, 200 with garbage", Flow::Upload, Fault::Garbage, failed);
        // In the 401 rows the token is refused until the run is over, so the reload fails as well
        // and the subtitle reports the expired sign-in.
        row("upload, 401", Flow::Upload, Fault::Refused, failed, kExpired);
        // The upload itself needs no local writing and succeeds; it is the reload afterwards that
        // cannot be stored.
        row("upload, disk full", Flow::Upload, Fault::DiskFull, QStringLiteral("1 hochgeladen"),
            kOffline);

        const QString upload = QStringLiteral("Hochladen fehlgeschlagen: ");
        row("new version, slow answer", Flow::NewVersion, Fault::Slow,
            QStringLiteral("Neue Version gespeichert (v2)."));
        row("new version, reset in the body", Flow::NewVersion, Fault::Reset, upload + kCutOff);
        row("new version, HTML error page", Flow::NewVersion, Fault::HtmlPage, upload + kHtml);
        row("new version, 200 with garbage", Flow::NewVersion, Fault::Garbage, upload + kGarbage);
        // The subtitle stays online although the token is still refused: unlike the multiple
        // upload, a failed new version is not followed by a reload.
        row("new version, 401", Flow::NewVersion, Fault::Refused, upload + kRefused);
        row("new version, disk full", Flow::NewVersion, Fault::DiskFull,
            QStringLiteral("Neue Version gespeichert (v2)."), kOffline);

        const QString import = QStringLiteral("Archiv-Import fehlgeschlagen: ");
        row("import, slow answer", Flow::Import, Fault::Slow,
            QStringLiteral("Archiv: 1 importiert."));
        row("import, reset in the body", Flow::Import, Fault::Reset, import + kCutOff);
        row("import, HTML error page", Flow::Import, Fault::HtmlPage, import + kHtml);
        row("import, 200 with garbage", Flow::Import, Fault::Garbage, import + kGarbage);
        row("import, 401", Flow::Import, Fault::Refused, import + kRefused);
        // The server has done the import, so its success text stays; only the listing reloaded
        // after it falls back to the cache.
        row("import, disk full", Flow::Import, Fault::DiskFull,
            QStringLiteral("Archiv: 1 importiert."), kOffline);

        // The dialogs that load show the failure in place of their list;
        // they write nothing, so a full disk is no case for them.
        row("versions, slow answer", Flow::Versions, Fault::Slow, noText);
        // The dialog shows the plain reason, without a prefix for the flow.
        row("versions, reset in the body", Flow::Versions, Fault::Reset, kCutOff);
        row("versions, HTML error page", Flow::Versions, Fault::HtmlPage, kHtml);
        row("versions, 200 with garbage", Flow::Versions, Fault::Garbage, kGarbage);
        row("versions, 401", Flow::Versions, Fault::Refused, kRefused);
        row("members, slow answer", Flow::Members, Fault::Slow, noText);
        row("members, reset in the body", Flow::Members, Fault::Reset, kCutOff);
        row("members, HTML error page", Flow::Members, Fault::HtmlPage, kHtml);
        row("members, 200 with garbage", Flow::Members, Fault::Garbage, kGarbage);
        row("members, 401", Flow::Members, Fault::Refused, kRefused);

        const QString create = QStringLiteral("Ordner anlegen fehlgeschlagen: ");
        row("create, slow answer", Flow::Create, Fault::Slow, noText);
        row("create, reset in the body", Flow::Create, Fault::Reset, create + kCutOff);
        row("create, HTML error page", Flow::Create, Fault::HtmlPage, create + kHtml);
        row("create, 200 with garbage", Flow::Create, Fault::Garbage, create + kGarbage);
        row("create, 401", Flow::Create, Fault::Refused, create + kRefused);
        // The folder was created, so there is no error text; the offline mark is the only trace of
        // the full disk.
        row("create, disk full", Flow::Create, Fault::DiskFull, noText, kOffline);

        const QString remove = QStringLiteral("Löschen fehlgeschlagen: ");
        row("delete, slow answer", Flow::Delete, Fault::Slow, noText);
        row("delete, reset in the body", Flow::Delete, Fault::Reset, remove + kCutOff);
        row("delete, HTML error page", Flow::Delete, Fault::HtmlPage, remove + kHtml);
        row("delete, 200 with garbage", Flow::Delete, Fault::Garbage, remove + kGarbage);
        row("delete, 401", Flow::Delete, Fault::Refused, remove + kRefused);
        // As with creating: the server has deleted the document, and only storing the new listing
        // fails.
        row("delete, disk full", Flow::Delete, Fault::DiskFull, noText, kOffline);

        // The server is told after the local sign-out and cannot stop it.
        row("sign-out, slow answer", Flow::SignOut, Fault::Slow, noText);
        row("sign-out, reset in the body", Flow::SignOut, Fault::Reset, noText);
        row("sign-out, HTML error page", Flow::SignOut, Fault::HtmlPage, noText);
        row("sign-out, 200 with garbage", Flow::SignOut, Fault::Garbage, noText);
        row("sign-out, 401", Flow::SignOut, Fault::Refused, noText);
        // The one sign-out that fails: removing the stored session is a local step, and without it
        // the user stays signed in.
        row("sign-out, disk full", Flow::SignOut, Fault::DiskFull,
            QStringLiteral("Abmelden fehlgeschlagen: ") + kDiskFull);
    }

    void faults()
    {
        QFETCH(Flow, flow);
        QFETCH(Fault, fault);
        QFETCH(QString, message);
        QFETCH(QString, subtitle);

        World world;
        bool refusing = false; // a 401 row: the token is refused until the row ends
        // Answers the requests for which no answer is queued: those of the setup, the reloads and
        // the whole repeated action. It reads the flag anew each time, so the test can switch the
        // refusal on and off.
        world.server.setHandler([&refusing](const RecordedRequest &request) {
            if (refusing)
                return ScriptedServer::rawResponse(
                    401, R"({"ok":false,"error":"Nicht angemeldet."})", "application/json");
            return goodAnswer(request.method, request.target);
        });
        LocalStore store = world.screen.store();
        // The copy belongs to document 11 while the flows act on 10, so opening has to download
        // and has no copy to fall back on.
        awaitTask(store.saveOfflineFile(document(11, QStringLiteral("Alt.pdf")), kOldCopy));
        if (flow == Flow::SignIn) {
            // The sign-in screen loads no listing, so one is stored by hand; in the other rows the
            // first load of the main screen fills the cache.
            putPreference(
                world.screen.options, LocalStore::cacheKey(std::nullopt),
                QString::fromUtf8(R"({"ordner":[{"id":17,"name":"Verträge"}],"dokumente":[]})"));
            world.login = std::make_unique<LoginScreenState>();
            world.login->setUiPort(&world.screen.port);
            world.login->setStoreOptions(world.screen.options);
            world.login->setServerText(world.server.baseUrl());
            world.login->setLoginText(QStringLiteral("anna"));
            world.login->setPasswordText(QStringLiteral("geheim"));
            // Attached before the flow runs and kept for both runs, so its count adds up.
            world.signedIn =
                std::make_unique<QSignalSpy>(world.login.get(), &LoginScreenState::signedIn);
        } else {
            // The session is stored before the main screen opens, so that the checks can tell
            // whether it survived the fault.
            awaitTask(store.saveSession(world.server.baseUrl(), QStringLiteral("tok-1"),
                                        QStringLiteral("{}")));
            world.screen.open(world.server.baseUrl());
            QVERIFY(world.screen.settle());
            // Each row starts from a listing that loaded well; otherwise an offline mark at the
            // end would prove nothing.
            QCOMPARE(world.screen.state->subtitle(), kOnline);
            world.signedOut = std::make_unique<QSignalSpy>(world.screen.state.get(),
                                                           &DocumentsScreenState::signedOut);
        }
        const QMap<QString, QString> listingsBefore = cachedListings(world.screen.options);
        const QMap<QString, QByteArray> copiesBefore = offlineFiles(world.screen.options);
        // One listing and one copy must really be there, or the later comparison would find two
        // empty sets equal.
        QCOMPARE(listingsBefore.size(), 1);
        QCOMPARE(copiesBefore.size(), 1);

        // Queued only now, because the setup's own first load would have used up the fault.
        scriptFault(world.server, flow, fault);
        refusing = fault == Fault::Refused;
        if (fault == Fault::DiskFull)
            storage::faults::setDiskFull(true);
        const QString shown = run(world, flow, fault == Fault::Slow);
        // The disk works again before the checks, which read from the store, and before the
        // repeated action.
        storage::faults::setDiskFull(false);
        refusing = false;

        QCOMPARE(shown, message);
        if (fault == Fault::Slow)
            QVERIFY(world.busyWhileWaiting);
        // The sign-in rows have no main screen, so there is no subtitle to compare.
        if (!world.login)
            QCOMPARE(world.screen.state->subtitle(), subtitle);
        // A good answer holds one version or one member; after a failure the list has to be empty.
        if (flow == Flow::Versions || flow == Flow::Members)
            QCOMPARE(world.dialogRows, fault == Fault::Slow ? 1 : 0);

        // Local data: what was there is untouched; a download that worked
        // added its copy, and nothing half-written is left.
        const bool worked = message == success(flow).message && subtitle == kOnline;
        QMap<QString, QByteArray> copiesNow = copiesBefore;
        // The copy's name is made of the document's id and file name, and its content has to be
        // the whole download.
        if (flow == Flow::Opening && worked)
            copiesNow.insert(QStringLiteral("10_Bericht.pdf"), kDocument);
        // Holds for the rows that worked too, because the server keeps sending the same listing.
        QCOMPARE(cachedListings(world.screen.options), listingsBefore);
        QCOMPARE(settledOfflineFiles(world.screen.options), copiesNow);

        // The stored sign-in: made only by a sign-in that worked, and gone
        // only after a sign-out that worked.
        const std::optional<Session> stored = awaitTask(store.loadSession());
        if (flow == Flow::SignIn) {
            QCOMPARE(world.signedIn->size(), worked ? 1 : 0);
            // The signal and the stored session have to agree: a failed sign-in leaves neither.
            QCOMPARE(stored.has_value(), worked);
        } else if (flow == Flow::SignOut) {
            QCOMPARE(world.signedOut->size(), worked ? 1 : 0);
            if (worked)
                QCOMPARE(stored, std::nullopt);
        } else {
            // The old token stays stored even after a 401; an expired sign-in does not sign the
            // user out by itself.
            QCOMPARE(stored,
                     std::optional(Session{world.server.baseUrl(), QStringLiteral("tok-1")}));
        }

        // The same action once more, with the server and the disk well.
        const Expected again = success(flow);
        // Runs on the same screen and store, so anything the fault left behind, such as a stuck
        // busy flag, would make this fail.
        QCOMPARE(run(world, flow), again.message);
        if (!world.login)
            QCOMPARE(world.screen.state->subtitle(), again.subtitle);
        // The spy has counted both runs: 2 after a slow answer, where the first sign-in had
        // worked, and 1 after a fault that stopped it.
        if (flow == Flow::SignIn)
            QCOMPARE(world.signedIn->size(), 1 + (worked ? 1 : 0));
        // Comes to 2 in every row but the full disk, where only the repeated sign-out gets
        // through.
        if (flow == Flow::SignOut)
            QCOMPARE(world.signedOut->size(), 1 + (worked ? 1 : 0));
        // A file is handed to the system only after a complete download, so a failed first run
        // adds nothing to the count.
        if (flow == Flow::Opening)
            QCOMPARE(world.screen.port.filesOpened.size(), 1 + (worked ? 1 : 0));
    }
};

QTEST_GUILESS_MAIN(FaultTableTest)
#include "test_fault_table.moc"
