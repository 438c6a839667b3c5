// A store whose n-th operation fails, for every n over one run of signing in,
// browsing, opening a document, uploading and signing out: each time the
// user is told, nothing local is left half-done, and trying again works.

#include "documents_test_util.h"
#include "scripted_server.h"

#include "screens/login/login_screen.h"
#include "storage/fault_injection.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace aktenhort;
using namespace aktenhort::test;
using namespace std::chrono_literals;
using storage::faults::Fault;

Q_DECLARE_METATYPE(aktenhort::storage::faults::Fault)

namespace {

const QString kDiskFull = QStringLiteral(
    "Kein Platz mehr auf dem Datenträger. Gib Speicherplatz frei und versuche es erneut.");
const QByteArray kAnhang = QByteArray("%PDF-1.4 Anhang\n").repeated(200);

QByteArray ok(const QByteArray &data)
{
    return ScriptedServer::rawResponse(200, ScriptedServer::okBody(data), "application/json");
}

// A server that knows the two folders, one document's content and whether
// the upload has happened.
struct SafeServer {
    ScriptedServer server;
    bool uploaded = false;

    SafeServer()
    {
        server.setHandler([this](const RecordedRequest &request) {
            const QByteArray &target = request.target;
            if (target == "/mobile/auth/login")
                return ok(R"({"token":"tok-2","user":{"id":1}})");
            if (target == "/mobile/dokumente?limit=200&offset=0")
                return ok(listingJson({{17, QStringLiteral("Verträge")}},
                                      {{10, QStringLiteral("Bericht.pdf")}}));
            if (target == "/mobile/dokumente?limit=200&offset=0&folder_id=17")
                return ok(folder17());
            if (target == "/mobile/dokumente/20/download")
                return ScriptedServer::rawResponse(200, kAnhang, "application/pdf");
            if (request.method == "POST" && target == "/mobile/dokumente") {
                uploaded = true;
                return ok(R"({"id":21})");
            }
            return ok("{}"); // the sign-out
        });
    }

    QByteArray folder17() const
    {
        QList<DocumentFixture> documents{{20, QStringLiteral("Anhang.pdf")}};
        if (uploaded)
            documents.append({21, QStringLiteral("neu.pdf")});
        return listingJson({}, documents);
    }
};

} // namespace

class StoreFaultsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_files;
    QString m_upload;

    // One run; what each failed step showed is added to messages. False
    // (with the test failed) when a step left something inconsistent.
    struct Run {
        SafeServer safe;
        Screen screen;
        std::unique_ptr<LoginScreenState> login;
        QStringList messages;
        bool quietFallback = false; // a failure whose fallback needs no word
    };

    // Nothing half-written: no temporary file, every cached listing readable,
    // the one copy there whole or not there at all.
    void checkLocalData(Run &run)
    {
        const QMap<QString, QByteArray> files = settledOfflineFiles(run.screen.options);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QVERIFY2(!it.key().endsWith(u".part"), qPrintable(it.key()));
            QCOMPARE(it.key(), QStringLiteral("20_Anhang.pdf"));
            QCOMPARE(it.value(), kAnhang);
        }
        LocalStore store = run.screen.store();
        for (const std::optional<qint64> folder :
             {std::optional<qint64>(), std::optional<qint64>(17)})
            QVERIFY(!failureOf(store.loadCachedFolderContents(folder)).failed());
    }

    // A step: does it, and when the chosen operation failed in it, checks
    // that the user was told and the state holds together, then does it
    // again, which must work.
    template <typename Step, typename Failed, typename Worked>
    void step(Run &run, Step doStep, Failed checkFailed, Worked checkWorked)
    {
        const bool before = storage::faults::fired();
        doStep();
        if (!before && storage::faults::fired()) {
            checkFailed();
            if (QTest::currentTestFailed())
                return;
            checkLocalData(run);
            if (QTest::currentTestFailed())
                return;
            doStep();
        }
        checkWorked();
    }

    // The last text that told the user: the sign-in box or the last notice.
    void told(Run &run, const QString &text)
    {
        QVERIFY2(!text.isEmpty(), "nothing was shown");
        run.messages << text;
    }

    void signInBrowseUpload(Run &run)
    {
        ScriptedServer &server = run.safe.server;
        LocalStoreOptions &options = run.screen.options;
        ScriptedUiPort &port = run.screen.port;

        // Signing in stores the sign-in; a failure stores none.
        run.login = std::make_unique<LoginScreenState>();
        LoginScreenState &login = *run.login;
        login.setUiPort(&port);
        login.setStoreOptions(options);
        login.setServerText(server.baseUrl());
        QSignalSpy signedIn(&login, &LoginScreenState::signedIn);
        step(
            run,
            [&] {
                login.login();
                QVERIFY(QTest::qWaitFor([&] { return !login.busy(); }, kWait));
            },
            [&] {
                QCOMPARE(signedIn.size(), 0);
                told(run, login.error());
                QCOMPARE(awaitTask(LocalStore(options).loadSession()), std::nullopt);
            },
            [&] { QCOMPARE(signedIn.size(), 1); });
        if (QTest::currentTestFailed())
            return;

        // The main screen with the session the sign-in made.
        auto *session = signedIn.first().first().value<SignedInSession *>();
        run.screen.state = std::make_unique<DocumentsScreenState>();
        DocumentsScreenState &state = *run.screen.state;
        state.setUiPort(&port);
        // A listing that cannot be stored shows what the cache holds: here
        // nothing, so the area shows the failure.
        const auto failedListing = [&] {
            // Failing to read which folders are kept offline leaves the
            // listing as it came and says that their copies wait; failing to
            // read the sort order shows the server's order, which needs no word.
            if (!state.offline() && state.listState() == QStringLiteral("list")) {
                if (port.notices.isEmpty()) {
                    QCOMPARE(state.sortKey(), QStringLiteral("server"));
                    run.quietFallback = true;
                    return;
                }
                QVERIFY2(port.notices.last().startsWith(u"Offline-Kopien nicht aktualisiert: "),
                         qPrintable(port.notices.last()));
                told(run, port.notices.last());
                return;
            }
            QVERIFY(state.offline());
            QCOMPARE(state.listState(), QStringLiteral("error"));
            told(run, state.error());
        };
        bool first = true;
        step(
            run,
            [&] {
                if (first)
                    state.setSession(session);
                else
                    state.refresh();
                first = false;
                QVERIFY(run.screen.settle());
            },
            failedListing, [&] { QCOMPARE(state.subtitle(), QStringLiteral("2 Einträge")); });
        if (QTest::currentTestFailed())
            return;

        first = true;
        step(
            run,
            [&] {
                if (first)
                    awaitTask(state.openFolder(SafeFolder{17, QStringLiteral("Verträge")}));
                else
                    state.refresh();
                first = false;
                QVERIFY(run.screen.settle());
            },
            failedListing, [&] { QCOMPARE(run.screen.shownNames(), QStringList{"Anhang.pdf"}); });
        if (QTest::currentTestFailed())
            return;

        // Opening downloads into the offline copy.
        SafeDocument anhang = document(20, QStringLiteral("Anhang.pdf"));
        anhang.mimeType = QStringLiteral("application/pdf");
        step(
            run, [&] { awaitTask(state.openOrDownload(anhang)); },
            [&] {
                QVERIFY(port.filesOpened.isEmpty());
                QVERIFY(port.notices.last().startsWith(u"Fehler: "));
                told(run, port.notices.last().mid(8));
            },
            [&] { QCOMPARE(port.filesOpened.size(), 1); });
        if (QTest::currentTestFailed())
            return;

        // The upload works on the server; a reload whose listing cannot be
        // stored shows the one stored before, marked as such.
        port.uploadOptionsScript = [](UploadOptionsState *) -> QCoro::Task<bool> {
            co_return true;
        };
        bool uploadedOnce = false;
        step(
            run,
            [&] {
                if (!uploadedOnce) {
                    port.fileAnswers.append(QStringList{m_upload});
                    awaitTask(state.uploadFiles());
                } else {
                    state.refresh();
                }
                uploadedOnce = true;
                QVERIFY(run.screen.settle());
            },
            [&] {
                QCOMPARE(port.notices.last(), QStringLiteral("1 hochgeladen"));
                QVERIFY(state.offline());
                QCOMPARE(run.screen.shownNames(), QStringList{"Anhang.pdf"});
                told(run, state.subtitle());
            },
            [&] {
                QVERIFY(!state.offline());
                QCOMPARE(run.screen.shownNames(), (QStringList{"Anhang.pdf", "neu.pdf"}));
            });
        if (QTest::currentTestFailed())
            return;

        // Signing out: a sign-in that cannot be forgotten is said so, and
        // the screen stays usable.
        QSignalSpy signedOut(&state, &DocumentsScreenState::signedOut);
        step(
            run,
            [&] {
                state.logout();
                QVERIFY(QTest::qWaitFor([&] { return !state.busy(); }, kWait));
            },
            [&] {
                QCOMPARE(signedOut.size(), 0);
                QVERIFY(port.notices.last().startsWith(u"Abmelden fehlgeschlagen: "));
                told(run, port.notices.last());
            },
            [&] { QCOMPARE(signedOut.size(), 1); });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        m_upload = m_files.filePath(QStringLiteral("neu.pdf"));
        QVERIFY(writeFile(m_upload, "%PDF-1.4 neu"));
    }

    void cleanup() { storage::faults::reset(); }

    void everyOperation_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("input/output error") << Fault::IoError;
        QTest::newRow("disk full") << Fault::DiskFull;
    }

    void everyOperation()
    {
        QFETCH(Fault, fault);

        // How many operations a run takes when none fails.
        int operations = 0;
        {
            Run run;
            run.screen.options.keyringWait = 300ms;
            storage::faults::failOperation(0);
            signInBrowseUpload(run);
            operations = storage::faults::operationCount();
            storage::faults::reset();
            QVERIFY(!QTest::currentTestFailed());
            QVERIFY(run.messages.isEmpty());
            checkLocalData(run);
        }
        QVERIFY(operations >= 12);

        int failed = 0;
        for (int n = 1;; ++n) {
            Run run;
            run.screen.options.keyringWait = 300ms;
            storage::faults::failOperation(n, fault);
            signInBrowseUpload(run);
            const bool fired = storage::faults::fired();
            storage::faults::reset();
            if (QTest::currentTestFailed()) {
                qWarning("the failure above came with operation %d of the run failing", n);
                return;
            }
            if (!fired)
                break;
            ++failed;
            checkLocalData(run);
            QCOMPARE(run.messages.size(), run.quietFallback ? 0 : 1);
            // The disk's own failure is named as such; the keyring is a
            // service of its own and names itself.
            const QString text = run.messages.value(0);
            if (fault == Fault::DiskFull && !run.quietFallback && !text.startsWith(u"Offline"))
                QVERIFY2(text.contains(kDiskFull) || text.contains(u"Schlüsselbund"),
                         qPrintable(text));
            QCOMPARE(awaitTask(run.screen.store().loadSession()), std::nullopt);
        }
        QCOMPARE(failed, operations);
        qInfo("%d operations, each failed once: %d runs told the user and went on", operations,
              failed);
    }
};

QTEST_GUILESS_MAIN(StoreFaultsTest)
#include "test_store_faults.moc"
