// ApiClient against a running demo server: every call family once, so that
// the client and the server are checked against each other, not only each
// against its own idea of the interface.
#include "api_test_util.h"
#include "api/api_client.h"
#include "archive_fixtures.h"
#include "demo_server_process.h"
#include "api/envelope.h"
#include "storage/local_store.h"
#include "api/records.h"
#include "test_env.h"

#include <algorithm>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace aktenhort;
using namespace aktenhort::test;
using demotest::DemoServerProcess;

namespace {

// Unwraps a call that has to succeed. qFatal() ends the whole test program, since QVERIFY only
// returns from the current function and cannot be used in one that returns a value.
template <typename T> T valueOf(Outcome<T> outcome)
{
    if (outcome.error)
        qFatal("call failed: %s", qPrintable(failureText(outcome.error)));
    return std::move(*outcome.value);
}

// Gives the message to compare with the expected text. For another kind of failure the placeholder
// names it, so the failed comparison shows what really happened.
QString apiMessage(const std::exception_ptr &error)
{
    const auto api = failureAs<ApiException>(error);
    return api ? api->message()
               : QStringLiteral("<not an ApiException: %1>").arg(failureText(error));
}

bool hasDocument(const FolderListing &listing, const QString &name)
{
    return std::any_of(listing.docs.begin(), listing.docs.end(),
                       [&](const SafeDocument &d) { return d.originalFilename == name; });
}

bool hasFolder(const FolderListing &listing, const QString &name)
{
    return std::any_of(listing.folders.begin(), listing.folders.end(),
                       [&](const SafeFolder &f) { return f.name == name; });
}

// The demo server describes what it made; the client must read that.
qint64 idOf(const CreatedFolder &made)
{
    if (!made.folder)
        qFatal("the answer does not describe the new folder");
    return made.folder->id;
}

// Checks before dereferencing, so a missing id ends the run with a clear message instead of
// undefined behaviour.
qint64 idOf(const UploadedDocument &uploaded)
{
    if (!uploaded.id)
        qFatal("the answer does not name the new document");
    return *uploaded.id;
}

} // namespace

// All tests share one server and its data folder, and Qt Test runs the slots in the order declared
// here. What a test leaves behind, such as the folder "Belege E2E", is still there for the later
// ones, so new tests need names that do not collide. Each test creates its own ApiClient, which
// keeps sign-ins apart.
class E2eApiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void passwordSignInAndSignOut();
    void secondFactorByEmail();
    void qrSignIn();
    void listingConvertsIntoRecords();
    void foldersAndDeletion();
    void protectedDownload();
    void versionsAndMembers();
    void archiveImport();
    void refusalsAndProxyFailure();

private:
    std::unique_ptr<ApiClient> signedIn(const QString &login);

    DemoServerProcess m_server;
};

void E2eApiTest::initTestCase()
{
    QVERIFY(m_server.start());
}

void E2eApiTest::cleanupTestCase()
{
    // Exit code 0 means the server ended by itself after SIGTERM; stop() reports a crash or a
    // timeout as -1.
    QCOMPARE(m_server.stop(), 0);
}

// Suits only accounts without a second factor. For others login() succeeds too, but leaves the
// client without a token, so the failure would show only in a later call.
std::unique_ptr<ApiClient> E2eApiTest::signedIn(const QString &login)
{
    auto client = std::make_unique<ApiClient>(m_server.baseUrl());
    valueOf(finish(client->login(login, QStringLiteral("demo1234"))));
    return client;
}

void E2eApiTest::passwordSignInAndSignOut()
{
    ApiClient client(m_server.baseUrl());
    // The space before "anna" is deliberate: a login name with a leading blank has to be accepted.
    const SignInResult result =
        valueOf(finish(client.login(QStringLiteral(" anna"), QStringLiteral("demo1234"))));
    QVERIFY(client.token().has_value());
    QCOMPARE(result.token, client.token());
    COMPARE_JSON(result.userInfo.at("user").at("role"), Json("admin"));
    // Copied now because logout() clears the client's token. The second client below presents the
    // old token again, which proves that the server ended the session and not just that the first
    // client forgot it.
    const QString token = *client.token();

    QVERIFY(!finish(client.logout()).error);
    QVERIFY(!client.token().has_value());
    ApiClient stale(m_server.baseUrl(), token);
    const auto refused = finish(stale.listDocuments(std::nullopt));
    QCOMPARE(apiMessage(refused.error),
             QStringLiteral("Sitzung abgelaufen. Bitte melde dich erneut an."));
}

// Goes through the sign-in in two steps: the password yields only a pending token, and the client
// has no session token until verifyTwoFactor() accepts the code. The pending token links the
// resend, the wrong attempt and the right one.
void E2eApiTest::secondFactorByEmail()
{
    ApiClient client(m_server.baseUrl());
    const SignInResult first = valueOf(finish(client.login(
        QStringLiteral("lena.fischer@lindenhof.example"), QStringLiteral("demo1234"))));
    QVERIFY(first.needsTwoFactor);
    QCOMPARE(first.method, QStringLiteral("email"));
    QVERIFY(!client.token().has_value());
    const QString pending = first.requiredPendingToken();

    QVERIFY(!finish(client.resendTwoFactor(pending)).error);
    // Read after the resend, so that the test uses the code that is in force from then on.
    const QString code =
        QString::fromStdString(m_server.get("/demo/code?login=lena").body).trimmed();
    QCOMPARE(code.size(), 6);
    // If the real code happens to be "000000", "111111" is sent instead, so the wrong code can
    // never be right by chance.
    const auto wrong =
        finish(client.verifyTwoFactor(pending, code == "000000" ? "111111" : "000000"));
    QCOMPARE(apiMessage(wrong.error), QStringLiteral("Der Code ist falsch oder abgelaufen."));

    // The same pending token and code must still work after one wrong attempt.
    const SignInResult done = valueOf(finish(client.verifyTwoFactor(pending, code)));
    QVERIFY(client.token().has_value());
    COMPARE_JSON(done.userInfo.at("user").at("name"), Json("Lena Fischer"));
    QVERIFY(!finish(client.listDocuments(std::nullopt)).error);
}

void E2eApiTest::qrSignIn()
{
    const QString text = QString::fromStdString(m_server.get("/demo/qr?login=petra").body);
    ApiClient client(m_server.baseUrl());
    // As pasted: prefix and a line break.
    const SignInResult result = valueOf(finish(client.loginWithQrToken(text)));
    QVERIFY(client.token().has_value());
    COMPARE_JSON(result.userInfo.at("user").at("name"), Json("Petra"));

    // A fresh client rules out leftover state in the first one: the server itself must refuse a QR
    // token that was already used. Only the start of the message is compared, so its ending may
    // change.
    ApiClient again(m_server.baseUrl());
    const auto reused = finish(again.loginWithQrToken(text));
    QVERIFY(apiMessage(reused.error).startsWith(QStringLiteral("Der QR-Code ist ungültig")));
}

void E2eApiTest::listingConvertsIntoRecords()
{
    auto client = signedIn(QStringLiteral("anna"));
    // A queue of folders still to visit, where nullopt stands for the root. If the root holds
    // folders 3 and 5, the queue goes from [root] to [3, 5], and the children of 3 line up behind
    // 5.
    QList<std::optional<qint64>> folders{std::nullopt};
    int documents = 0;
    // Walks the whole sample tree; every entry must be a record the client reads.
    while (!folders.isEmpty()) {
        const auto folder = folders.takeFirst();
        const ListingPage listing = valueOf(finish(client->listDocuments(folder)));
        for (const SafeFolder &entry : listing.entries.folders)
            folders.append(entry.id);
        for (const SafeDocument &document : listing.entries.docs) {
            // Compares optionals: documents at the root must have no folder id, the others exactly
            // the id that was asked for.
            QCOMPARE(document.folderId, folder);
            QVERIFY(document.createdAt.isUtc());
            QVERIFY(document.fileSize > 0);
            ++documents;
        }
    }
    // Without a lower bound, an empty listing would pass because the checks in the loop would
    // never run.
    QVERIFY(documents > 40);
}

void E2eApiTest::foldersAndDeletion()
{
    auto client = signedIn(QStringLiteral("anna"));
    const CreatedFolder made =
        valueOf(finish(client->createFolder(QStringLiteral("Ablage E2E"), std::nullopt)));
    // idOf() ends the run if the answer has no folder, so the next line may dereference
    // made.folder.
    const qint64 folder = idOf(made);
    QCOMPARE(made.folder->name, QStringLiteral("Ablage E2E"));
    // This first creation must succeed; only then does the refusal of the second show that
    // duplicate names are detected.
    valueOf(finish(client->createFolder(QStringLiteral("Unterordner"), folder)));
    const auto duplicate = finish(client->createFolder(QStringLiteral("Unterordner"), folder));
    QCOMPARE(apiMessage(duplicate.error),
             QStringLiteral("Ein Ordner mit dem Namen „Unterordner“ existiert hier bereits."));

    const qint64 uploaded = idOf(valueOf(
        finish(client->uploadDocument("Hallo", QStringLiteral("Gruß.txt"), QStringLiteral("all"),
                                      folder, std::nullopt, std::nullopt, {}))));
    // Deleting a folder does not delete its contents. The document and the subfolder move up to
    // the parent, here the root, where the next checks look for them.
    QVERIFY(!finish(client->deleteFolder(folder)).error);
    const FolderListing root = valueOf(finish(client->listFolder(std::nullopt))).listing;
    QVERIFY(hasDocument(root, QStringLiteral("Gruß.txt")));
    QVERIFY(hasFolder(root, QStringLiteral("Unterordner")));

    QVERIFY(!finish(client->deleteDocument(uploaded)).error);
    // The second deletion must be refused, not quietly accepted. "Unterordner" stays at the root
    // for the rest of the run.
    const auto gone = finish(client->deleteDocument(uploaded));
    QCOMPARE(apiMessage(gone.error), QStringLiteral("Das Dokument existiert nicht (mehr)."));
}

void E2eApiTest::protectedDownload()
{
    auto client = signedIn(QStringLiteral("jonas"));
    const QString password = QStringLiteral("Ein Passwort & mehr");
    const qint64 id = idOf(valueOf(
        finish(client->uploadDocument("geheim", QStringLiteral("Tresor.txt"), QStringLiteral("all"),
                                      std::nullopt, std::nullopt, password, {}))));

    QVERIFY(failureAs<DocPasswordRequiredException>(
        finish(client->downloadDocument(id, std::nullopt)).error));
    // An empty password counts as none given and asks for one, whereas a wrong password below is
    // an ApiException with the server's text.
    QVERIFY(failureAs<DocPasswordRequiredException>(
        finish(client->downloadDocument(id, QString())).error));
    QCOMPARE(apiMessage(finish(client->downloadDocument(id, QStringLiteral("falsch"))).error),
             QStringLiteral("Falsches Dokument-Passwort."));
    QCOMPARE(valueOf(finish(client->downloadDocument(id, password))), QByteArray("geheim"));

    // Streamed into an offline copy.
    LocalStoreOptions options;
    options.dataDir = testRoot() + QStringLiteral("/e2e-store");
    LocalStore store(options);
    // Only the id and the file name are filled in for this copy; the other members keep their
    // defaults.
    SafeDocument record;
    record.id = id;
    record.originalFilename = QStringLiteral("Tresor.txt");
    const std::shared_ptr<OfflineCopy> copy = valueOf(finish(store.beginOfflineCopy(record)));
    QVERIFY(!finish(client->downloadDocumentTo(id, password, copy)).error);
    // commit() comes after the finished download and returns the path of the file. Reading it back
    // shows that the streamed bytes match those of the download held in memory above.
    QFile file(valueOf(finish(copy->commit())));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("geheim"));
}

void E2eApiTest::versionsAndMembers()
{
    auto client = signedIn(QStringLiteral("anna"));
    const QList<AccountMember> members = valueOf(finish(client->fetchAccountMembers()));
    QStringList names;
    // User id needed for the "selected" upload below. It stays 0 if the loop does not find the
    // name, so the test depends on Jonas Weber being among the sample members.
    qint64 jonas = 0;
    for (const AccountMember &member : members) {
        names << member.displayName;
        if (member.displayName == "Jonas Weber")
            jonas = member.userId;
    }
    QVERIFY(names.contains("Petra"));                         // first name only
    QVERIFY(names.contains("buchhaltung@lindenhof.example")); // no name at all
    QVERIFY(!names.contains("Klaus Neumann"));                // no account

    const qint64 id = idOf(valueOf(finish(
        client->uploadDocument("v1", QStringLiteral("Plan.txt"), QStringLiteral("selected"),
                               std::nullopt, QStringLiteral("Für Jonas"), std::nullopt, {jonas}))));
    // The upload itself is version 1, so the first added version must be number 2.
    QCOMPARE(valueOf(finish(client->uploadVersion("v2", id, QStringLiteral("Plan.txt"),
                                                  QStringLiteral("Ergänzt")))),
             qint64(2));

    auto reader = signedIn(QStringLiteral("jonas"));
    const QList<SafeDocumentVersion> versions = valueOf(finish(reader->fetchVersions(id)));
    QCOMPARE(versions.size(), 2);
    // The list is newest first: index 0 is version 2 with its own note, not the note given at the
    // upload.
    QCOMPARE(versions[0].versionNumber, qint64(2));
    QCOMPARE(versions[0].note, std::optional<QString>(QStringLiteral("Ergänzt")));
    QCOMPARE(versions[0].username, QStringLiteral("Anna Schmidt"));
    // Downloading without a password or version number gives the latest content, and Jonas may
    // read it because he was selected.
    QCOMPARE(valueOf(finish(reader->downloadDocument(id, std::nullopt))), QByteArray("v2"));

    // This account neither uploaded the document nor was selected, so the version list must be
    // refused. Only the failure counts here, not its wording.
    auto other = signedIn(QStringLiteral("buchhaltung"));
    QVERIFY(finish(other->fetchVersions(id)).error);
}

void E2eApiTest::archiveImport()
{
    // The directory is deleted at the end of the function, so the archive exists for both imports.
    QTemporaryDir work;
    const QString path = work.filePath("Belege.zip");
    // One entry for each outcome: the text file is imported, the .bat is skipped for its type and
    // the picture for its size. 20971521 is 20 * 1024 * 1024 + 1, one byte over the 20 MB limit.
    QVERIFY(
        demotest::writeArchive(path.toStdString(), demotest::ArchiveFormat::Zip,
                               {demotest::ArchiveEntry::file("Belege/Quittung.txt", "12,50 €"),
                                demotest::ArchiveEntry::file("Belege/install.bat", "@echo off"),
                                demotest::ArchiveEntry::file("Belege/Foto.png", "", 20971521)}));
    auto client = signedIn(QStringLiteral("anna"));
    const qint64 folder =
        idOf(valueOf(finish(client->createFolder(QStringLiteral("Belege E2E"), std::nullopt))));

    const ArchiveImportResult result =
        valueOf(finish(client->importArchive(QStringLiteral("Belege.zip"), path, folder)));
    QCOMPARE(result.imported, QStringLiteral("1"));
    QCOMPARE(result.skippedType, qint64(1));
    QCOMPARE(result.skippedSize, qint64(1));
    const FolderListing listing = valueOf(finish(client->listFolder(folder))).listing;
    // The file is found directly in the target folder, so the "Belege/" folder inside the archive
    // is not created again below it.
    QVERIFY(hasDocument(listing, QStringLiteral("Quittung.txt")));

    // The same archive is accepted a second time, now without a target folder.
    const ArchiveImportResult atRoot =
        valueOf(finish(client->importArchive(QStringLiteral("Belege.zip"), path, std::nullopt)));
    QCOMPARE(atRoot.imported, QStringLiteral("1"));
}

void E2eApiTest::refusalsAndProxyFailure()
{
    ApiClient client(m_server.baseUrl());
    QCOMPARE(
        apiMessage(finish(client.login(QStringLiteral("anna"), QStringLiteral("falsch"))).error),
        QStringLiteral("E-Mail/Benutzername oder Passwort ist falsch."));
    // Refused with status 400: still the server's own text.
    QCOMPARE(apiMessage(finish(client.login(QString(), QString())).error),
             QStringLiteral("Bitte E-Mail oder Benutzername und Passwort eingeben."));

    auto signedInClient = signedIn(QStringLiteral("anna"));
    // One byte over the limit. Base64 turns 20971521 bytes into 27962028 characters, which is why
    // this call gets a longer timeout than the others.
    const auto tooLarge =
        finish(signedInClient->uploadDocument(QByteArray(20971521, 'x'), QStringLiteral("Groß.bin"),
                                              QStringLiteral("all"), std::nullopt, std::nullopt,
                                              std::nullopt, {}),
               120000); // 28 MB of JSON: slow on a busy machine
    QCOMPARE(apiMessage(tooLarge.error),
             QStringLiteral("Die Datei ist zu groß. Erlaubt sind höchstens 20 MB."));

    QCOMPARE(m_server.postRaw("/demo/fault?mode=proxy502", "").status, 200);
    // The outcome is only stored here and compared after the fault is switched off. A failed
    // QCOMPARE leaves the function at once, and the server would go on answering with the fault.
    const auto failing = finish(signedInClient->listDocuments(std::nullopt));
    QCOMPARE(m_server.postRaw("/demo/fault?mode=off", "").status, 200);
    QCOMPARE(apiMessage(failing.error), QStringLiteral("Ungueltige Antwort vom Server (502)."));
    // The same client must work again without a new sign-in, so a 502 must not cost it its token.
    QVERIFY(!finish(signedInClient->listDocuments(std::nullopt)).error);
}

// Sets up a QCoreApplication, whose event loop the server process and the client calls need, but
// no GUI, so no display is required.
QTEST_GUILESS_MAIN(E2eApiTest)
#include "e2e_api_test.moc"
