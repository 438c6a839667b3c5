// The calls of ApiClient against a scripted server over a real socket: what
// goes out (addresses, headers, bodies, the archive form) and what each call
// makes of the answer.

#include "api/api_client.h"
#include "api_test_util.h"
#include "scripted_server.h"
#include "test_env.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <functional>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

using Call = std::function<QCoro::Task<void>(ApiClient &, QString archivePath)>;

// Every call of the client, started with fixed arguments; results dropped.
const QHash<QString, Call> &calls()
{
    // The keys are what the "call" columns of the data functions hold. A key that is not in the
    // table makes value() return an empty function, and calling that throws, so a new row needs
    // its entry here. The lambdas capture nothing: a coroutine does not keep its lambda's captures
    // alive, while the QString parameter is copied into the coroutine and the client outlives it
    // in the test that waits.
    static const QHash<QString, Call> table = {
        {"login",
         [](ApiClient &c, QString) -> QCoro::Task<void> {
             co_await c.login(QStringLiteral("anna@example.org"), QStringLiteral("geheim"));
         }},
        {"loginWithQrToken",
         [](ApiClient &c, QString) -> QCoro::Task<void> {
             co_await c.loginWithQrToken(QStringLiteral("APP_LOGIN:abc"));
         }},
        {"verifyTwoFactor",
         [](ApiClient &c, QString) -> QCoro::Task<void> {
             co_await c.verifyTwoFactor(QStringLiteral("p1"), QStringLiteral("123456"));
         }},
        {"resendTwoFactor",
         [](ApiClient &c, QString) -> QCoro::Task<void> {
             co_await c.resendTwoFactor(QStringLiteral("p1"));
         }},
        {"logout", [](ApiClient &c, QString) -> QCoro::Task<void> { co_await c.logout(); }},
        {"listRoot",
         [](ApiClient &c, QString) -> QCoro::Task<void> {
             // No folder means the root level; the request then carries no folder_id at all, as
             // the "list root" row expects.
             co_await c.listDocuments(std::nullopt);
         }},
        {"listFolder17",
         [](ApiClient &c, QString) -> QCoro::Task<void> { co_await c.listDocuments(17); }},
        {"createFolder",
         [](ApiClient &c, QString) -> QCoro::Task<void> {
             co_await c.createFolder(QStringLiteral("Neu"), std::nullopt);
         }},
        {"deleteFolder",
         [](ApiClient &c, QString) -> QCoro::Task<void> { co_await c.deleteFolder(5); }},
        {"deleteDocument",
         [](ApiClient &c, QString) -> QCoro::Task<void> { co_await c.deleteDocument(9); }},
        {"download",
         [](ApiClient &c, QString) -> QCoro::Task<void> {
             co_await c.downloadDocument(9, std::nullopt);
         }},
        {"downloadEmptyPassword",
         [](ApiClient &c, QString) -> QCoro::Task<void> {
             // An empty password, as opposed to none in the entry above. Both must lead to the
             // same address, without doc_password.
             co_await c.downloadDocument(9, QString());
         }},
        {"downloadPassword",
         [](ApiClient &c, QString) -> QCoro::Task<void> {
             // The password holds the characters a query has to encode: a blank, "&", "+", "=" and
             // a letter outside ASCII.
             co_await c.downloadDocument(9, QStringLiteral("a b&c+d=é"));
         }},
        {"uploadDocument",
         [](ApiClient &c, QString) -> QCoro::Task<void> {
             // The three empty optionals are folder, description and document password, in that
             // order; the list at the end holds the members who may see the document.
             co_await c.uploadDocument(QByteArray("x"), QStringLiteral("a.txt"),
                                       QStringLiteral("all"), std::nullopt, std::nullopt,
                                       std::nullopt, {});
         }},
        {"uploadVersion",
         [](ApiClient &c, QString) -> QCoro::Task<void> {
             co_await c.uploadVersion(QByteArray("x"), 4, QStringLiteral("a.txt"), QString());
         }},
        {"fetchVersions",
         [](ApiClient &c, QString) -> QCoro::Task<void> { co_await c.fetchVersions(4); }},
        {"fetchAccountMembers",
         [](ApiClient &c, QString) -> QCoro::Task<void> { co_await c.fetchAccountMembers(); }},
        {"importArchive",
         [](ApiClient &c, QString path) -> QCoro::Task<void> {
             // The one entry that uses the path: the client reads the archive from disk itself, so
             // the file has to exist when the call runs.
             co_await c.importArchive(QStringLiteral("a.zip"), path, std::nullopt);
         }},
    };
    return table;
}

// An answer every call accepts.
QByteArray acceptingAnswer()
{
    // uploadVersion fails without an integer "version", and the sign-in calls look for "token";
    // calls that look for other members find them absent, which the listings of versions and
    // members read as empty.
    return ScriptedServer::rawResponse(200, R"({"ok":true,"data":{"version":1,"token":"t"}})",
                                       "application/json");
}

// Creates the file under the test root, or replaces one of that name, and returns its path. The
// local QFile is closed on return, so the content is on file before a caller hands the path on.
QString writeFile(const QString &name, const QByteArray &content)
{
    const QString path = testRoot() + u'/' + name;
    QFile file(path);
    // A short write gives a smaller count and a failed one gives -1, so one comparison covers
    // both. The run ends here, because later tests would otherwise fail for a reason that has
    // nothing to do with the client.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Content-Type, Accept and Authorization as sent, one "Name: value" per line;
// the multipart type that Qt sets for a form is left out.
QString clientHeaders(const RecordedRequest &request)
{
    // Lines keep the order and the spelling of the names as sent, so a comparison with the result
    // also fixes both. Only the selection below ignores case.
    QStringList lines;
    for (const auto &[name, value] : request.headers) {
        const QByteArray lower = name.toLower();
        // The value holds the form's boundary, which differs from one form to the next and so
        // cannot stand in an expected text; archiveForm() checks this header instead.
        if (lower == "content-type" && value.startsWith("multipart/form-data"))
            continue;
        // fromLatin1 turns each byte into one character, which shows the bytes on the wire: "ö",
        // sent as the two bytes C3 B6, reads "Ã¶".
        if (lower == "content-type" || lower == "accept" || lower == "authorization")
            lines << QString::fromLatin1(name + ": " + value);
    }
    return lines.join(u'\n');
}

// One part of a form as parseForm() finds it, with nothing decoded.
struct FormPart {
    // A list and not a map, so that a header sent twice stays visible; partHeader() relies on it.
    QList<QPair<QByteArray, QByteArray>> headers;
    // The content alone: the line break before the next boundary belongs to the framing and is not
    // in here.
    QByteArray body;
};

// Splits a multipart/form-data body at its boundary; fails the test on any
// deviation from the framing.
QList<FormPart> parseForm(const RecordedRequest &request)
{
    // Walks the body from boundary to boundary. pos stands on the first byte of a part at the
    // start of every round, and the only way out apart from a failure is the closing boundary at
    // the very end of the body.
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        qFatal("not a form: %s", type.constData());
    // 9 is the length of "boundary=".
    QByteArray boundary = type.mid(at + 9);
    // The value may be quoted: for "abc" in quotes the closing quote is at index 4, and mid(1, 3)
    // gives the bare abc.
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    // In the body each boundary is led by two hyphens that the header does not show.
    const QByteArray delimiter = "--" + boundary;
    const QByteArray &body = request.body;

    QList<FormPart> parts;
    // The format would allow text before the first boundary; this check does not, so stray bytes
    // in front of the form are noticed.
    if (!body.startsWith(delimiter + "\r\n"))
        qFatal("form does not start with its boundary");
    // Past the first boundary and its line break: with the boundary "b" the delimiter is "--b",
    // and the first part starts at 3 + 2 = 5.
    qsizetype pos = delimiter.size() + 2;
    for (;;) {
        // The line break is searched for together with the delimiter, as it belongs to it. Content
        // that merely resembles framing, such as a line with some other boundary, does not end the
        // part.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            qFatal("form part without closing boundary");
        const QByteArray raw = body.mid(pos, next - pos);
        // The first blank line ends the headers. Later ones are content, which matters for a file
        // that itself starts with line breaks.
        const qsizetype headEnd = raw.indexOf("\r\n\r\n");
        FormPart part;
        // Splitting at "\n" leaves a "\r" at the end of the lines before the last; trimmed() takes
        // it off.
        for (const QByteArray &line : raw.left(headEnd).split('\n')) {
            const QByteArray clean = line.trimmed();
            // The first colon separates name and value, so colons inside a value, as in a file
            // name that contains "Content-Type: ", stay in the value.
            const qsizetype colon = clean.indexOf(':');
            part.headers.append({clean.left(colon), clean.mid(colon + 1).trimmed()});
        }
        // 4 is the length of the blank line's "\r\n\r\n".
        part.body = raw.mid(headEnd + 4);
        parts.append(part);
        // Skips the line break (2 bytes) and the delimiter. With the delimiter "--b" found at 20,
        // pos becomes 25, where either "--" or a line break must follow.
        pos = next + 2 + delimiter.size();
        if (body.mid(pos, 2) == "--") {
            // Compares all that is left and not just the next four bytes, so anything after the
            // end of the form fails the test.
            if (body.mid(pos) != "--\r\n")
                qFatal("bytes after the closing boundary");
            return parts;
        }
        if (body.mid(pos, 2) != "\r\n")
            qFatal("boundary not followed by a line break");
        // Over the line break after the boundary, which restores what the loop expects of pos.
        pos += 2;
    }
}

// The value of a header that must be there exactly once. Otherwise the result is a text such as
// "<0 headers>" or "<2 headers>", which no expected value equals and which names the cause in the
// failed comparison.
QByteArray partHeader(const FormPart &part, const QByteArray &name)
{
    QByteArray value;
    int count = 0;
    for (const auto &[key, v] : part.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            value = v;
            ++count;
        }
    }
    return count == 1 ? value : QByteArray("<" + QByteArray::number(count) + " headers>");
}

// A sign-in call by name, with fixed arguments; the resend gives no result.
Outcome<SignInResult> signIn(ApiClient &client, const QString &call)
{
    // Keeps the outcome, which the table in calls() drops. Names other than these three fall
    // through to the resend at the end.
    if (call == u"login")
        return finish(client.login(QStringLiteral("a"), QStringLiteral("b")));
    if (call == u"loginWithQrToken")
        return finish(client.loginWithQrToken(QStringLiteral("q")));
    if (call == u"verifyTwoFactor")
        return finish(client.verifyTwoFactor(QStringLiteral("p"), QStringLiteral("1")));
    // The resend's outcome has another type, so its error is carried over by hand and the value is
    // left unset; tokenAfterCall() then skips its look at the result.
    Outcome<SignInResult> outcome;
    outcome.error = finish(client.resendTwoFactor(QStringLiteral("p"))).error;
    outcome.finished = true;
    return outcome;
}

// Token texts and whether each can be a bearer token.
void addTokenRows()
{
    // Shared by the tests for tokens that arrive in an answer and tokens given to the constructor,
    // so both ways in follow the same rule. The rows show it: blanks and control characters rule a
    // token out wherever they stand, and other characters, also outside ASCII, do not.
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("usable");

    QTest::newRow("id and secret") << QStringLiteral("12|aBc9De0Fg") << true;
    QTest::newRow("umlaut") << QStringLiteral("tök") << true;
    // Empty is usable: nothing in it could break a header, and the client then sends "Bearer "
    // with nothing after it.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("blank inside") << QStringLiteral("12|ab cd") << false;
    QTest::newRow("leading blank") << QStringLiteral(" 12|abc") << false;
    QTest::newRow("trailing tab") << QStringLiteral("12|abc\t") << false;
    QTest::newRow("line break") << QStringLiteral("12|abc\n") << false;
    // Written into a header as it is, this token would end the line and begin a header of its own,
    // X-Admin. tokenFormsGivenAtConstruction() searches the raw request for that name.
    QTest::newRow("second header") << QStringLiteral("12|abc\r\nX-Admin: 1") << false;
    // Code that treats the text as a C string would stop at the NUL and see just "12|a", which
    // looks usable.
    QTest::newRow("NUL") << QStringLiteral("12|a") + QChar(0) + QStringLiteral("bc") << false;
    QTest::newRow("DEL") << QStringLiteral("12|a\x7f") << false;
    // In UTF-8 this and the next two rows consist of bytes above 0x7F, like the umlaut that is
    // accepted. The decision therefore has to be made on characters, not on bytes.
    QTest::newRow("C1 control") << QStringLiteral("12|a\u009b") << false;
    QTest::newRow("no-break space") << QStringLiteral("12|a\u00a0b") << false;
    QTest::newRow("line separator") << QStringLiteral("12|a\u2028b") << false;
}

// A listing answer of count entries with ids from first on, folders or
// documents; with the folder's document count when total is not 0.
QByteArray listingPage(bool folders, qint64 first, qint64 count, qint64 total = 0)
{
    // Ids run from first to first + count - 1, so consecutive pages do not overlap if the caller
    // moves first on by count. listingPage(false, 5, 1, 7) gives
    // {"ok":true,"data":{"dokumente":[{"original_filename":"d","id":5}],"total":7}}.
    QByteArray entries;
    for (qint64 id = first; id < first + count; ++id) {
        if (!entries.isEmpty())
            entries += ',';
        // Folders and documents differ in the member for the name as well as in the list they
        // stand in, so both places depend on the same flag.
        entries += folders ? R"({"name":"f","id":)" : R"({"original_filename":"d","id":)";
        entries += QByteArray::number(id) + '}';
    }
    QByteArray data = folders ? R"({"ordner":[)" : R"({"dokumente":[)";
    data += entries + ']';
    if (total != 0)
        data += R"(,"total":)" + QByteArray::number(total);
    // The first brace closes data, which was opened together with its list, the second the
    // envelope.
    return R"({"ok":true,"data":)" + data + "}}";
}

} // namespace

// Qt Test calls the private slots: initTestCase() once at the start, then each test, and a test
// with a slot of the same name plus "_data" once for each row that slot adds. The tests start
// their own server and client, so they share nothing but the archive file and can run singly or in
// any order.
class TestApiClient : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void requestLine_data();
    void requestLine();
    void addressIsUsedVerbatim();
    void headers_data();
    void headers();
    void jsonBodies_data();
    void jsonBodies();
    void largeDocumentBody();

    void tokenAfterCall_data();
    void tokenAfterCall();
    void tokenFormsInAnswers_data();
    void tokenFormsInAnswers();
    void tokenFormsGivenAtConstruction_data();
    void tokenFormsGivenAtConstruction();
    void logoutNeverFails_data();
    void logoutNeverFails();
    void listingPageIsARecord();
    void listingCap_data();
    void listingCap();
    void changeAnswers_data();
    void changeAnswers();
    void deleteRefused();
    void download_data();
    void download();
    void versionNumber_data();
    void versionNumber();
    void versionList_data();
    void versionList();
    void memberList_data();
    void memberList();

    void archiveForm_data();
    void archiveForm();
    void archiveThatCannotBeRead_data();
    void archiveThatCannotBeRead();

private:
    // Path of a small file for the table's importArchive entry, written once and only read after
    // that.
    QString m_archive;
};

void TestApiClient::initTestCase()
{
    // The blank after \x04 is needed: a hex escape takes in all hex digits that follow, and the
    // "a" of "archive" would become part of it.
    m_archive = writeFile(QStringLiteral("archive.zip"), "PK\x03\x04 archive");
}

// --- What goes out ---

void TestApiClient::requestLine_data()
{
    // A key of calls(); the arguments behind it are fixed there, which is where the 17, 5, 9 and 4
    // in the addresses come from.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("login") << "login" << QByteArray("POST") << QByteArray("/mobile/auth/login");
    QTest::newRow("qr") << "loginWithQrToken" << QByteArray("POST")
                        << QByteArray("/mobile/auth/qr-app");
    QTest::newRow("verify") << "verifyTwoFactor" << QByteArray("POST")
                            << QByteArray("/mobile/auth/verify-2fa");
    QTest::newRow("resend") << "resendTwoFactor" << QByteArray("POST")
                            << QByteArray("/mobile/auth/resend-2fa");
    QTest::newRow("logout") << "logout" << QByteArray("DELETE")
                            << QByteArray("/mobile/auth/logout");
    // One call of listDocuments asks for the first page; the page size and the offset are sent
    // even when the offset is 0.
    QTest::newRow("list root") << "listRoot" << QByteArray("GET")
                               << QByteArray("/mobile/dokumente?limit=200&offset=0");
    QTest::newRow("list folder") << "listFolder17" << QByteArray("GET")
                                 << QByteArray("/mobile/dokumente?limit=200&offset=0&folder_id=17");
    QTest::newRow("create folder")
        << "createFolder" << QByteArray("POST") << QByteArray("/mobile/dokumente/ordner");
    QTest::newRow("delete folder")
        << "deleteFolder" << QByteArray("DELETE") << QByteArray("/mobile/dokumente/ordner/5");
    QTest::newRow("delete document")
        << "deleteDocument" << QByteArray("DELETE") << QByteArray("/mobile/dokumente/9");
    QTest::newRow("download") << "download" << QByteArray("GET")
                              << QByteArray("/mobile/dokumente/9/download");
    // Same address as in the row above: an empty password is treated as none.
    QTest::newRow("download, empty password") << "downloadEmptyPassword" << QByteArray("GET")
                                              << QByteArray("/mobile/dokumente/9/download");
    // Form encoding of "a b&c+d=é": the blank becomes "+", so a real plus has to become %2B; "&"
    // and "=" become %26 and %3D, and "é" becomes its two UTF-8 bytes. Left as they are, "&" would
    // cut the password short.
    QTest::newRow("download, password")
        << "downloadPassword" << QByteArray("GET")
        << QByteArray("/mobile/dokumente/9/download?doc_password=a+b%26c%2Bd%3D%C3%A9");
    QTest::newRow("upload") << "uploadDocument" << QByteArray("POST")
                            << QByteArray("/mobile/dokumente");
    QTest::newRow("version") << "uploadVersion" << QByteArray("POST")
                             << QByteArray("/mobile/dokumente/4/versions");
    QTest::newRow("versions") << "fetchVersions" << QByteArray("GET")
                              << QByteArray("/mobile/dokumente/4/versions");
    // The members come in one request with a limit and no offset, narrowed by the status
    // parameter.
    QTest::newRow("members") << "fetchAccountMembers" << QByteArray("GET")
                             << QByteArray("/mobile/mitglieder?status=nur_accounts&limit=200");
    QTest::newRow("import") << "importArchive" << QByteArray("POST")
                            << QByteArray("/mobile/dokumente/import-archiv");
}

void TestApiClient::requestLine()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);

    ScriptedServer server;
    server.setHandler([](const RecordedRequest &) { return acceptingAnswer(); });
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    // The outcome is dropped on purpose: this test is about the request, which has been recorded
    // by the time the call is finished.
    finish(calls().value(call)(client, m_archive));

    // Exactly one, so a call that repeats its request or sends a second one fails here before the
    // contents are compared.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().at(0).method, method);
    QCOMPARE(server.requests().at(0).target, target);
}

void TestApiClient::addressIsUsedVerbatim()
{
    ScriptedServer server;
    server.setHandler([](const RecordedRequest &) { return acceptingAnswer(); });
    // A trailing "/" is not repaired, and no dot segment is folded away.
    ApiClient client(server.baseUrl() + QStringLiteral("/"), QStringLiteral("t"));
    // The base address ends in "/" and the path starts with one, so the request goes to
    // "//mobile/auth/login".
    finish(client.login(QStringLiteral("a"), QStringLiteral("b")));
    // Resolving the address would turn "/x/../mobile" into "/mobile"; the check below wants the
    // dots to arrive at the server.
    ApiClient dotted(server.baseUrl() + QStringLiteral("/x/.."), QStringLiteral("t"));
    finish(dotted.listDocuments(std::nullopt));

    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests().at(0).target, QByteArray("//mobile/auth/login"));
    QCOMPARE(server.requests().at(1).target,
             QByteArray("/x/../mobile/dokumente?limit=200&offset=0"));
}

void TestApiClient::headers_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<std::optional<QString>>("token");
    // Exactly what clientHeaders() returns, so the order of the lines counts too.
    QTest::addColumn<QString>("expected");

    // Requests without a body carry the JSON content type as well: the GET and DELETE rows below
    // expect the same two lines.
    const QString json = QStringLiteral("Content-Type: application/json\nAccept: application/json");
    QTest::newRow("post without token") << "login" << std::optional<QString>() << json;
    // An empty token is still a token: the header is sent and ends in the blank after "Bearer".
    // Without a token, as in the row above, there is no such header.
    QTest::newRow("post, empty token") << "login" << std::optional<QString>(QStringLiteral(""))
                                       << json + QStringLiteral("\nAuthorization: Bearer ");
    QTest::newRow("post with token")
        << "createFolder" << std::optional<QString>(QStringLiteral("tök"))
        << json + QStringLiteral("\nAuthorization: Bearer tÃ¶k");
    QTest::newRow("get with token") << "listRoot" << std::optional<QString>(QStringLiteral("t1"))
                                    << json + QStringLiteral("\nAuthorization: Bearer t1");
    QTest::newRow("delete with token")
        << "deleteDocument" << std::optional<QString>(QStringLiteral("t1"))
        << json + QStringLiteral("\nAuthorization: Bearer t1");
    // logout() forgets the token in any case, but the request that ends the session must still
    // carry it.
    QTest::newRow("logout with token") << "logout" << std::optional<QString>(QStringLiteral("t1"))
                                       << json + QStringLiteral("\nAuthorization: Bearer t1");
    // Neither Content-Type nor Accept here, as the answer is a document and not JSON.
    QTest::newRow("download: authorization only")
        << "downloadPassword" << std::optional<QString>(QStringLiteral("t1"))
        << QStringLiteral("Authorization: Bearer t1");
    // The form's own Content-Type does not show up, because clientHeaders() leaves it out.
    QTest::newRow("import: authorization only")
        << "importArchive" << std::optional<QString>(QStringLiteral("t1"))
        << QStringLiteral("Authorization: Bearer t1");
}

void TestApiClient::headers()
{
    QFETCH(QString, call);
    QFETCH(std::optional<QString>, token);
    QFETCH(QString, expected);

    ScriptedServer server;
    server.setHandler([](const RecordedRequest &) { return acceptingAnswer(); });
    ApiClient client(server.baseUrl(), token);
    // The tokens of these rows are all usable, so the client must give them back unchanged,
    // including the difference between none and empty.
    QCOMPARE(client.token(), token);
    finish(calls().value(call)(client, m_archive));

    QCOMPARE(server.requests().size(), 1);
    // Header names compared as sent; the token's UTF-8 bytes shown as Latin-1.
    QCOMPARE(clientHeaders(server.requests().at(0)), expected);
    // Nothing beyond these and the transport's own framing headers.
    static const QList<QByteArray> allowed = {
        "host",           "content-type", "accept",          "authorization", "accept-encoding",
        "content-length", "connection",   "accept-language", "user-agent",    "mime-version"};
    // Goes through all headers, also those clientHeaders() ignores. A new header fails the test by
    // name until it is added to the list.
    for (const auto &[name, value] : server.requests().at(0).headers)
        QVERIFY2(allowed.contains(name.toLower()), name.constData());
}

void TestApiClient::jsonBodies_data()
{
    // The call itself is the column here, since the arguments differ from row to row and the fixed
    // ones in calls() would not do.
    QTest::addColumn<std::function<QCoro::Task<void>(ApiClient &)>>("call");
    // Compared byte for byte: order of the members, escaping and the absence of white space all
    // count.
    QTest::addColumn<QByteArray>("body");

    using F = std::function<QCoro::Task<void>(ApiClient &)>;
    // The password goes out as typed. Its blanks at both ends are kept, in contrast to the trimmed
    // QR texts below, and its quotes are escaped.
    QTest::newRow("login")
        << F([](ApiClient &c) -> QCoro::Task<void> {
               co_await c.login(QStringLiteral("anna@example.org"),
                                QStringLiteral(" geheim \"1\" "));
           })
        << QByteArray(
               R"({"email":"anna@example.org","password":" geheim \"1\" ","device_name":"Windows-Client"})");
    // Empty texts are sent as "" and not left out; the refusal is the server's business.
    QTest::newRow("login with empty texts")
        << F([](ApiClient &c) -> QCoro::Task<void> { co_await c.login(QString(), QString()); })
        << QByteArray(R"({"email":"","password":"","device_name":"Windows-Client"})");
    // The prefix goes first and the white space after it: "APP_LOGIN:abc123\n" leaves "abc123".
    QTest::newRow("qr with prefix and line break") << F([](ApiClient &c) -> QCoro::Task<void> {
        co_await c.loginWithQrToken(QStringLiteral("APP_LOGIN:abc123\n"));
    }) << QByteArray(R"({"token":"abc123","device_name":"Windows-Client"})");
    QTest::newRow("qr without prefix is trimmed") << F([](ApiClient &c) -> QCoro::Task<void> {
        co_await c.loginWithQrToken(QStringLiteral("  abc123\t"));
    }) << QByteArray(R"({"token":"abc123","device_name":"Windows-Client"})");
    // Nothing is left after the prefix, and the request is still sent with an empty token.
    QTest::newRow("qr prefix alone") << F([](ApiClient &c) -> QCoro::Task<void> {
        co_await c.loginWithQrToken(QStringLiteral("APP_LOGIN:"));
    }) << QByteArray(R"({"token":"","device_name":"Windows-Client"})");
    // The prefix is matched with its case, so this text passes whole as the token.
    QTest::newRow("qr prefix in lower case") << F([](ApiClient &c) -> QCoro::Task<void> {
        co_await c.loginWithQrToken(QStringLiteral("app_login:abc"));
    }) << QByteArray(R"({"token":"app_login:abc","device_name":"Windows-Client"})");
    // The prefix counts only at the very start. Here blanks come first, so just the trimming
    // applies and "APP_LOGIN:" stays in the token.
    QTest::newRow("qr prefix after blanks") << F([](ApiClient &c) -> QCoro::Task<void> {
        co_await c.loginWithQrToken(QStringLiteral("  APP_LOGIN:abc"));
    }) << QByteArray(R"({"token":"APP_LOGIN:abc","device_name":"Windows-Client"})");
    // The code stays a JSON text; as a number it would lose leading zeros.
    QTest::newRow("verify") << F([](ApiClient &c) -> QCoro::Task<void> {
        co_await c.verifyTwoFactor(QStringLiteral("p1"), QStringLiteral("123456"));
    }) << QByteArray(R"({"pending_token":"p1","code":"123456"})");
    QTest::newRow("resend") << F([](ApiClient &c) -> QCoro::Task<void> {
        co_await c.resendTwoFactor(QStringLiteral("p1"));
    }) << QByteArray(R"({"pending_token":"p1"})");
    QTest::newRow("folder at the root") << F([](ApiClient &c) -> QCoro::Task<void> {
        co_await c.createFolder(QStringLiteral("Verträge"), std::nullopt);
    }) << QByteArray("{\"name\":\"Vertr\xc3\xa4ge\"}");
    QTest::newRow("folder inside 17") << F([](ApiClient &c) -> QCoro::Task<void> {
        co_await c.createFolder(QStringLiteral("A"), 17);
    }) << QByteArray(R"({"name":"A","parent_id":17})");
    // The member 4 is passed in but does not appear in the body: a list of members has a meaning
    // only with the visibility "selected".
    QTest::newRow("upload, only the required members") << F([](ApiClient &c) -> QCoro::Task<void> {
        co_await c.uploadDocument(QByteArray("%PDF"), QStringLiteral("a.pdf"),
                                  QStringLiteral("all"), std::nullopt, std::nullopt, std::nullopt,
                                  (QList<qint64>() << 4));
    }) << QByteArray(R"({"name":"a.pdf","data":"JVBERg==","visibility":"all"})");
    // The bytes FF FE FD give "//79", which shows the standard Base64 alphabet; the one for
    // addresses would give "__79". The row also fixes the order of the optional members.
    QTest::newRow("upload, every member")
        << F([](ApiClient &c) -> QCoro::Task<void> {
               co_await c.uploadDocument(QByteArray("\xff\xfe\xfd"), QStringLiteral("b.pdf"),
                                         QStringLiteral("selected"), 3, QStringLiteral("Notiz"),
                                         QStringLiteral("pw"), (QList<qint64>() << 4 << 5));
           })
        << QByteArray(R"({"name":"b.pdf","data":"//79","visibility":"selected","folder_id":3,)"
                      R"("description":"Notiz","doc_password":"pw","visible_users":[4,5]})");
    // With "selected" the list is sent even when it is empty, so the server can tell "nobody
    // chosen" from a request that says nothing about members.
    QTest::newRow("upload, selected without members") << F([](ApiClient &c) -> QCoro::Task<void> {
        co_await c.uploadDocument(QByteArray("a"), QStringLiteral("c"), QStringLiteral("selected"),
                                  std::nullopt, std::nullopt, std::nullopt, {});
    }) << QByteArray(R"({"name":"c","data":"YQ==","visibility":"selected","visible_users":[]})");
    QTest::newRow("upload, admin ignores members") << F([](ApiClient &c) -> QCoro::Task<void> {
        co_await c.uploadDocument(QByteArray("ab"), QStringLiteral("c"), QStringLiteral("admin"),
                                  std::nullopt, std::nullopt, std::nullopt, (QList<qint64>() << 4));
    }) << QByteArray(R"({"name":"c","data":"YWI=","visibility":"admin"})");
    // Two empty texts with different results: the description is sent as "", which is a value,
    // while an empty password means none and is left out. An empty document still has its "data".
    QTest::newRow("upload, empty password and description")
        << F([](ApiClient &c) -> QCoro::Task<void> {
               co_await c.uploadDocument({}, QStringLiteral("c"), QStringLiteral("all"),
                                         std::nullopt, QString(), QString(), {});
           })
        << QByteArray(R"({"name":"c","data":"","visibility":"all","description":""})");
    // In the raw string \n is a backslash and an "n", that is the JSON escape; the note itself
    // holds a real line break.
    QTest::newRow("version with note") << F([](ApiClient &c) -> QCoro::Task<void> {
        co_await c.uploadVersion(QByteArray("abc"), 4, QStringLiteral("v2.pdf"),
                                 QStringLiteral("Zeile 1\nZeile 2"));
    }) << QByteArray(R"({"name":"v2.pdf","data":"YWJj","note":"Zeile 1\nZeile 2"})");
    // Unlike a description, an empty note is left out.
    QTest::newRow("version without note") << F([](ApiClient &c) -> QCoro::Task<void> {
        co_await c.uploadVersion(QByteArray("abc"), 4, QStringLiteral("v2.pdf"), QString());
    }) << QByteArray(R"({"name":"v2.pdf","data":"YWJj"})");
}

void TestApiClient::jsonBodies()
{
    QFETCH(std::function<QCoro::Task<void>(ApiClient &)>, call);
    QFETCH(QByteArray, body);

    ScriptedServer server;
    server.setHandler([](const RecordedRequest &) { return acceptingAnswer(); });
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    finish(call(client));

    QCOMPARE(server.requests().size(), 1);
    const RecordedRequest &request = server.requests().at(0);
    QCOMPARE(request.body, body);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The length counts bytes, not characters: "Verträge" takes nine bytes for its eight letters.
    QCOMPARE(request.header("Content-Length"), QByteArray::number(body.size()));
}

// A large document goes out as the very text the JSON writer gives.
void TestApiClient::largeDocumentBody()
{
    // 3 MiB divides evenly by 3, so the 2 extra bytes leave a last group that is not full and make
    // the Base64 text end in one "=". An encoder that works in blocks has to get that end right
    // too.
    QByteArray bytes(3 * 1024 * 1024 + 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    ScriptedServer server;
    server.setHandler([](const RecordedRequest &) { return acceptingAnswer(); });
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    // The quotes in the name and the "ä" in the description need the same treatment as in the JSON
    // writer, so they are compared along with the data.
    QVERIFY(!finish(client.uploadDocument(bytes, QStringLiteral("\"a\".bin"),
                                          QStringLiteral("selected"), 7, QStringLiteral("ä"),
                                          QStringLiteral("pw"), {3}))
                 .error);

    // Built separately from the arguments above, member by member in the order the client sends
    // them. A change to the order in the client has to be made here as well.
    Json expected = Json::object();
    expected["name"] = "\"a\".bin";
    expected["data"] = bytes.toBase64().toStdString();
    expected["visibility"] = "selected";
    expected["folder_id"] = 7;
    expected["description"] = "ä";
    expected["doc_password"] = "pw";
    expected["visible_users"] = Json::array({3});
    QVERIFY(server.requests().at(0).body == dumped(expected));
}

// --- What comes back ---

void TestApiClient::tokenAfterCall_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("data"); // the envelope's data, or empty for a refusal
    QTest::addColumn<bool>("fails");
    // The client's token after the call; every row starts out with "old".
    QTest::addColumn<std::optional<QString>>("token");

    const std::optional<QString> before(QStringLiteral("old"));
    // No token at all: the expected result where a call has cleared "old".
    const std::optional<QString> none;
    QTest::newRow("login with token") << "login" << QByteArray(R"({"token":"t1","user":{}})")
                                      << false << std::optional<QString>(QStringLiteral("t1"));
    // The sign-in is not complete yet, so the token the client already has stays.
    QTest::newRow("login asking for a second factor")
        << "login" << QByteArray(R"({"needs_2fa":true,"pending_token":"p","method":"totp"})")
        << false << before;
    // null is treated like an absent token: login() succeeds and changes nothing.
    QTest::newRow("login with null token")
        << "login" << QByteArray(R"({"token":null})") << false << before;
    // A token of the wrong type fails the call, and a failed call leaves the old token alone.
    QTest::newRow("login with a number as token")
        << "login" << QByteArray(R"({"token":5})") << true << before;
    QTest::newRow("login refused") << "login" << QByteArray() << true << before;
    QTest::newRow("qr with token") << "loginWithQrToken" << QByteArray(R"({"token":"t2"})") << false
                                   << std::optional<QString>(QStringLiteral("t2"));
    // Differs from login(): a QR sign-in that is accepted without a token clears the old one. The
    // null token for verifyTwoFactor() below behaves the same way.
    QTest::newRow("qr without token") << "loginWithQrToken" << QByteArray("{}") << false << none;
    QTest::newRow("qr with a list as token")
        << "loginWithQrToken" << QByteArray(R"({"token":[]})") << true << before;
    QTest::newRow("verify with token") << "verifyTwoFactor" << QByteArray(R"({"token":"t3"})")
                                       << false << std::optional<QString>(QStringLiteral("t3"));
    QTest::newRow("verify with null token")
        << "verifyTwoFactor" << QByteArray(R"({"token":null})") << false << none;
    QTest::newRow("verify refused") << "verifyTwoFactor" << QByteArray() << true << before;
    // The resend ignores what the answer holds; even a token in it is not taken over.
    QTest::newRow("resend") << "resendTwoFactor" << QByteArray(R"({"token":"x"})") << false
                            << before;
}

void TestApiClient::tokenAfterCall()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, data);
    QFETCH(bool, fails);
    QFETCH(std::optional<QString>, token);

    ScriptedServer server;
    // Empty data stands for a refusal with a text and status 401; anything else is wrapped in an
    // "ok" envelope.
    if (data.isEmpty())
        server.enqueueError(QStringLiteral("Code ungültig."), 401);
    else
        server.enqueueOk(data);
    ApiClient client(server.baseUrl(), QStringLiteral("old"));
    const Outcome<SignInResult> outcome = signIn(client, call);

    QCOMPARE(bool(outcome.error), fails);
    if (fails) {
        // A refusal carries the server's text; a malformed result is no refusal.
        const auto api = failureAs<ApiException>(outcome.error);
        // Rows that fail although they have data were accepted by the server but cannot be read.
        // They must not appear as ApiException, which stands for the server's own refusal.
        QCOMPARE(bool(api), data.isEmpty());
        if (api)
            QCOMPARE(api->message(), QStringLiteral("Code ungültig."));
    } else if (outcome.value) {
        // The whole answer, read once: the token apart, the rest as it came.
        Json rest = Json::parse(data.constData());
        // value() with a null default covers an absent token too. For {"token":"t1","user":{}}
        // this is true and {"user":{}} remains; for a null token it is false.
        const bool hasToken = rest.value("token", Json()).is_string();
        // Erasing a key that is not there does nothing, so rows without a token need no case of
        // their own.
        rest.erase("token");
        QCOMPARE(outcome.value->token.has_value(), hasToken);
        QCOMPARE(dumped(outcome.value->userInfo), dumped(rest));
    }
    // Outside the branches, as the token must be right after failures as well.
    QCOMPARE(client.token(), token);
}

void TestApiClient::tokenFormsInAnswers_data()
{
    addTokenRows();
}

// A token that could not go into a header fails the sign-in that brings it,
// as token and as pending token, without showing it.
void TestApiClient::tokenFormsInAnswers()
{
    QFETCH(QString, token);
    QFETCH(bool, usable);

    const std::string text = token.toStdString();
    ScriptedServer server;
    // The answers are used in the order queued: the first login gets the token, the second one the
    // demand for a second factor.
    server.enqueueOk(dumped(Json{{"token", text}}));
    server.enqueueOk(dumped(Json{{"needs_2fa", true}, {"pending_token", text}}));
    ApiClient client(server.baseUrl());
    const auto completed = finish(client.login(QStringLiteral("a"), QStringLiteral("b")));
    const auto pending = finish(client.login(QStringLiteral("a"), QStringLiteral("b")));

    // Pairs each failure with the member that caused it, as the message has to name that member.
    const QList<QPair<const char *, std::exception_ptr>> failures = {
        {"token", completed.error}, {"pending_token", pending.error}};
    for (const auto &[member, error] : failures) {
        QCOMPARE(bool(error), !usable);
        if (usable)
            continue;
        const auto refused = failureAs<RecordException>(error);
        QVERIFY(refused);
        // The whole text is compared, which also proves that the token itself does not appear in
        // the message.
        QCOMPARE(QString::fromUtf8(refused->what()),
                 QStringLiteral("Ungültige Serverdaten: \"%1\" enthält Leer- oder Steuerzeichen.")
                     .arg(QLatin1String(member)));
    }
    if (usable) {
        QCOMPARE(completed.value->token, std::optional<QString>(token));
        QCOMPARE(pending.value->pendingToken, std::optional<QString>(token));
    }
    // The second login brings a pending token only and leaves the client's token as it was, so the
    // one from the first login is expected. If that was refused, the client still has none.
    QCOMPARE(client.token(), usable ? std::optional<QString>(token) : std::nullopt);
}

void TestApiClient::tokenFormsGivenAtConstruction_data()
{
    addTokenRows();
}

// Such a token is dropped at construction: no call ever sends it.
void TestApiClient::tokenFormsGivenAtConstruction()
{
    QFETCH(QString, token);
    QFETCH(bool, usable);

    ScriptedServer server;
    server.setHandler([](const RecordedRequest &) { return acceptingAnswer(); });
    ApiClient client(server.baseUrl(), token);
    // The constructor does not fail on an unusable token; the client is simply not signed in.
    QCOMPARE(client.token(), usable ? std::optional<QString>(token) : std::nullopt);
    // One call for each way a request is built: the JSON requests, the download and the archive
    // form. A check in just one of them would not be enough.
    for (const QString &call :
         {QStringLiteral("listRoot"), QStringLiteral("download"), QStringLiteral("importArchive")})
        finish(calls().value(call)(client, m_archive));

    QCOMPARE(server.requests().size(), 3);
    for (const RecordedRequest &request : server.requests()) {
        // Made in the same way as the lines of clientHeaders(), UTF-8 bytes shown as Latin-1, or
        // the umlaut row could not match.
        const QString bearer = QString::fromLatin1("Authorization: Bearer " + token.toUtf8());
        QCOMPARE(clientHeaders(request).contains(u"Authorization"), usable);
        if (usable)
            QVERIFY(clientHeaders(request).endsWith(bearer));
        // Searches the raw request and not just the parsed headers, so the text would be found in
        // the body or the address too.
        QVERIFY(!request.raw.contains("X-Admin"));
    }
}

void TestApiClient::logoutNeverFails_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("accepted") << "ok";
    QTest::newRow("refused") << "refused";
    QTest::newRow("html page") << "html";
    QTest::newRow("no server") << "refused connection";
    QTest::newRow("unusable address") << "bad address";
}

void TestApiClient::logoutNeverFails()
{
    QFETCH(QString, answer);

    // On the heap so that one row can end the server before the call is made.
    auto server = std::make_unique<ScriptedServer>();
    // Read while the server still exists; the row without a server needs the address of a port
    // where nobody listens any more.
    QString baseUrl = server->baseUrl();
    if (answer == u"ok")
        server->enqueueOk();
    else if (answer == u"refused")
        server->enqueueError(QStringLiteral("Sitzung abgelaufen."), 401);
    else if (answer == u"html")
        server->enqueue(502, "<html></html>", "text/html");
    else if (answer == u"refused connection")
        server.reset();
    else
        baseUrl = QStringLiteral("server.example");

    // Built after the branches, since the address may have been replaced by one without a scheme.
    ApiClient client(baseUrl, QStringLiteral("t"));
    const auto outcome = finish(client.logout());
    QVERIFY(!outcome.error);
    // The user is signed out locally whatever became of the request.
    QCOMPARE(client.token(), std::nullopt);
}

void TestApiClient::listingPageIsARecord()
{
    ScriptedServer server;
    // Three deviations that do no harm: a null list counts as empty, a total in text form counts
    // as not given, and a folder needs no more than id and name.
    server.enqueueOk(R"({"ordner":[{"id":3,"name":"A"}],"dokumente":null,"total":"7"})");
    // An entry that cannot be read fails the whole page, so a folder never silently disappears
    // from a listing.
    server.enqueueOk(R"({"ordner":[{"id":"not a number"}]})");
    ApiClient client(server.baseUrl(), QStringLiteral("t"));

    const ListingPage page = *finish(client.listDocuments(17)).value;
    QCOMPARE(page.entries.folders.size(), 1);
    QCOMPARE(page.entries.folders.first().name, QStringLiteral("A"));
    QVERIFY(page.entries.docs.isEmpty());
    QCOMPARE(page.total, std::nullopt); // a count in another form is no count
    QVERIFY(finish(client.listDocuments(std::nullopt)).error);
}

void TestApiClient::listingCap_data()
{
    QTest::addColumn<QString>("paging");
    // 50 pages of 2000 entries make 100000, which is the cap, so the client has to stop asking
    // after the 50th.
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("incomplete");

    // Pages of 2000 new folders (more than asked for) for as long as asked.
    QTest::newRow("pages without end") << "endless" << 50 << true;
    // All of it in the first answer, one entry too many.
    QTest::newRow("one page beyond the cap") << "one page" << 1 << true;
    // Documents up to the cap, and the server says that is all.
    QTest::newRow("exactly the cap, counted") << "counted" << 50 << false;
}

void TestApiClient::listingCap()
{
    QFETCH(QString, paging);
    QFETCH(int, requests);
    QFETCH(bool, incomplete);

    constexpr qsizetype cap = ApiClient::kMaxListingEntries;
    // Ten times the 200 the client asks for. The client has to go by what arrives and not by its
    // own limit, or the number of requests would not come out right.
    constexpr qint64 pageSize = 2000;
    ScriptedServer server;
    // Shared with the handler by reference; it advances with each request and has to outlive the
    // call, which finish() ensures by waiting.
    qint64 next = 0; // the first id of the next page
    server.setHandler([&](const RecordedRequest &) {
        // "one page" sends 100001 folders at once, "endless" folders without a total, and
        // "counted" documents with the cap as their total. The offset in the request plays no
        // part.
        const QByteArray envelope =
            paging == u"one page"
                ? listingPage(true, 0, cap + 1)
                : listingPage(paging == u"endless", next, pageSize, paging == u"counted" ? cap : 0);
        next += pageSize;
        return ScriptedServer::rawResponse(200, envelope, "application/json");
    });
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    const auto outcome = finish(client.listFolder(17), 120000);

    QVERIFY(!outcome.error);
    QCOMPARE(server.requests().size(), requests);
    // Holds for all rows: the one entry beyond the cap in "one page" is dropped.
    QCOMPARE(outcome.value->listing.size(), cap);
    // A full list alone does not mean that entries are left out. In "counted" the total equals
    // what was loaded, so there is no notice; in "endless" there is no total to say so.
    QCOMPARE(outcome.value->incomplete,
             incomplete ? std::optional<QString>(QStringLiteral(
                              "Es werden höchstens 100\u00a0000 Einträge je Ordner geladen."))
                        : std::nullopt);
}

void TestApiClient::changeAnswers_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("data");
    // "none" stands for a call that succeeds without a usable description of the new entry.
    QTest::addColumn<QString>("result"); // "id name" of the folder, the document's id, or "none"

    QTest::newRow("folder as created")
        << "createFolder" << QByteArray(R"({"id":4,"name":"Neu","parent_id":null})") << "4 Neu";
    QTest::newRow("folder answer without the folder")
        << "createFolder" << QByteArray("{}") << "none";
    // The id has to be a number; text is not converted, not even when it holds digits.
    QTest::newRow("folder id as text")
        << "createFolder" << QByteArray(R"({"id":"4","name":"Neu"})") << "none";
    QTest::newRow("document as stored")
        << "uploadDocument" << QByteArray(R"({"id":9,"original_filename":"a.txt"})") << "9";
    QTest::newRow("document answer without id") << "uploadDocument" << QByteArray("{}") << "none";
    QTest::newRow("document id as text")
        << "uploadDocument" << QByteArray(R"({"id":"9"})") << "none";
}

// The server made the change once it says "ok": an answer that describes it
// in another form never turns that into a failure.
void TestApiClient::changeAnswers()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, data);
    QFETCH(QString, result);

    ScriptedServer server;
    server.enqueueOk(data);
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    // Stays "none" unless the answer describes the result, so rows with and without a description
    // share the comparison at the end.
    QString got = QStringLiteral("none");
    if (call == u"createFolder") {
        const auto outcome = finish(client.createFolder(QStringLiteral("Neu"), std::nullopt));
        QVERIFY(!outcome.error);
        if (const auto &folder = outcome.value->folder)
            got = QStringLiteral("%1 %2").arg(folder->id).arg(folder->name);
    } else {
        const auto outcome = finish(client.uploadDocument(QByteArray("x"), QStringLiteral("a.txt"),
                                                          QStringLiteral("all"), std::nullopt,
                                                          std::nullopt, std::nullopt, {}));
        QVERIFY(!outcome.error);
        if (const auto &id = outcome.value->id)
            got = QString::number(*id);
    }
    QCOMPARE(got, result);
}

void TestApiClient::deleteRefused()
{
    ScriptedServer server;
    // The two answers belong to the two deletions below, in this order.
    server.enqueueError(QStringLiteral("Dokument ist gesperrt."));
    server.enqueueOk();
    ApiClient client(server.baseUrl(), QStringLiteral("t"));

    const auto refused = finish(client.deleteDocument(9));
    QCOMPARE(failureAs<ApiException>(refused.error)->message(),
             QStringLiteral("Dokument ist gesperrt."));
    // An "ok" without data is enough for a deletion, and the refusal before it has no effect on
    // this call.
    QVERIFY(!finish(client.deleteFolder(5)).error);
}

void TestApiClient::download_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome"); // "bytes", "password" or the ApiException message

    const QByteArray envelope = R"({"ok":false,"error":"Kein Zugriff."})";
    // The size is given because the text contains a NUL, at which the constructor without a size
    // would stop: 4 letters, NUL, CR, LF and FF make 8 bytes.
    QTest::newRow("200 binary") << 200 << QByteArray("%PDF\0\r\n\xff", 8) << "bytes";
    QTest::newRow("200 empty") << 200 << QByteArray() << "bytes";
    QByteArray large(5 * 1024 * 1024 + 7, Qt::Uninitialized);
    // A fixed pattern, the same in every run: i = 1 gives 7919 >> 3 = 989, cut down to the byte
    // DD.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7919 >> 3);
    QTest::newRow("200 larger than the hand-over buffer") << 200 << large << "bytes";
    // With status 200 the body is the document, even if it looks like a refusal; it is not
    // searched for an envelope.
    QTest::newRow("200 envelope is content") << 200 << envelope << "bytes";
    // For a download 401 says that the document wants a password, so it gets an exception type of
    // its own that callers can answer by asking for one.
    QTest::newRow("401") << 401 << envelope << "password";
    // The server's text is not used here: 403 means a wrong password, and the message is the
    // client's own.
    QTest::newRow("403") << 403 << envelope << "Falsches Dokument-Passwort.";
    QTest::newRow("404") << 404 << QByteArray("<html/>") << "Download fehlgeschlagen (404).";
    // Other statuses give the number in a fixed text, and the envelope's message is ignored.
    QTest::newRow("500 with envelope") << 500 << envelope << "Download fehlgeschlagen (500).";
    // Only 200 counts as success. 204 belongs to the same class but brings no document.
    QTest::newRow("204") << 204 << QByteArray() << "Download fehlgeschlagen (204).";
}

void TestApiClient::download()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);

    ScriptedServer server;
    server.enqueue(status, body, "application/octet-stream");
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    const auto result = finish(client.downloadDocument(9, QStringLiteral("geheim")));

    if (outcome == u"bytes") {
        QVERIFY(!result.error);
        // Compares the complete bytes, so a body that was cut short or stopped at its NUL fails.
        QCOMPARE(*result.value, body);
    } else if (outcome == u"password") {
        QVERIFY(failureAs<DocPasswordRequiredException>(result.error));
    } else {
        QCOMPARE(failureAs<ApiException>(result.error)->message(), outcome);
    }
}

void TestApiClient::versionNumber_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("version"); // -1: the call fails, though not as a refusal

    QTest::newRow("integer") << QByteArray(R"({"version":3,"id":1})") << qint64(3);
    // 2^53 + 1, the first integer a double cannot hold; read by way of one, it would come out as
    // 9007199254740992.
    QTest::newRow("large integer")
        << QByteArray(R"({"version":9007199254740993})") << qint64(9007199254740993);
    QTest::newRow("missing") << QByteArray("{}") << qint64(-1);
    QTest::newRow("null") << QByteArray(R"({"version":null})") << qint64(-1);
    QTest::newRow("text") << QByteArray(R"({"version":"3"})") << qint64(-1);
    // Written with a fraction, the number is no integer, although its value is whole.
    QTest::newRow("fraction") << QByteArray(R"({"version":3.0})") << qint64(-1);
    // 2^64 - 1 fits an unsigned 64-bit number but not qint64. Converted without a range check it
    // would turn into -1.
    QTest::newRow("beyond 64 bits")
        << QByteArray(R"({"version":18446744073709551615})") << qint64(-1);
}

void TestApiClient::versionNumber()
{
    QFETCH(QByteArray, data);
    QFETCH(qint64, version);

    ScriptedServer server;
    server.enqueueOk(data);
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    const auto outcome =
        finish(client.uploadVersion(QByteArray("x"), 4, QStringLiteral("a"), QString()));

    if (version < 0) {
        QVERIFY(outcome.error);
        // The server accepted the upload, so the failure must not look like a refusal.
        QVERIFY(!failureAs<ApiException>(outcome.error));
    } else {
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, version);
    }
}

void TestApiClient::versionList_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<qint64>>("numbers"); // empty with fails
    QTest::addColumn<bool>("fails");

    // %1 is a mark for the rows below; QByteArray has no arg(), so they put the number in with
    // replace().
    const QByteArray v = R"({"version_number":%1,"original_filename":"a.pdf"})";
    QTest::newRow("null") << QByteArray(R"({"versions":null})") << QList<qint64>() << false;
    QTest::newRow("absent") << QByteArray("{}") << QList<qint64>() << false;
    // Works on copies of v, because replace() changes its object and v is const. 3, 1, 2 is
    // neither rising nor falling, so sorting in either direction would show.
    QTest::newRow("server order kept")
        << QByteArray("{\"versions\":[" + QByteArray(v).replace("%1", "3") + ',' +
                      QByteArray(v).replace("%1", "1") + ',' + QByteArray(v).replace("%1", "2") +
                      "]}")
        << QList<qint64>{3, 1, 2} << false;
    // null and an absent member mean "no versions"; any other form that is not a list is an error.
    QTest::newRow("object instead of list")
        << QByteArray(R"({"versions":{}})") << QList<qint64>() << true;
    QTest::newRow("entry that is no object")
        << QByteArray(R"({"versions":[1]})") << QList<qint64>() << true;
    QTest::newRow("entry without number")
        << QByteArray(R"({"versions":[{"original_filename":"a"}]})") << QList<qint64>() << true;
}

void TestApiClient::versionList()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<qint64>, numbers);
    QFETCH(bool, fails);

    ScriptedServer server;
    server.enqueueOk(data);
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    const auto outcome = finish(client.fetchVersions(4));

    if (fails) {
        QVERIFY(outcome.error);
        QVERIFY(!failureAs<ApiException>(outcome.error));
        // A failed outcome has no value, so the part below must not be reached.
        return;
    }
    QVERIFY(!outcome.error);
    QList<qint64> got;
    for (const SafeDocumentVersion &version : *outcome.value)
        got << version.versionNumber;
    QCOMPARE(got, numbers);
}

void TestApiClient::memberList_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("members"); // "id name"
    QTest::addColumn<bool>("fails");

    QTest::newRow("null") << QByteArray(R"({"members":null})") << QStringList() << false;
    QTest::newRow("absent") << QByteArray("{}") << QStringList() << false;
    // Entries with a null or absent user_id are skipped and the rest keeps its order. The first
    // name is shown where there is one; the entry for 2 has none and shows its e-mail address.
    QTest::newRow("entries without user id left out")
        << QByteArray(
               R"({"members":[{"user_id":7,"firstname":"Eva"},{"user_id":null,"firstname":"X"},)"
               R"({"firstname":"Y"},{"user_id":2,"email":"b@example.org"}]})")
        << QStringList{"7 Eva", "2 b@example.org"} << false;
    // Here an id is given but in the wrong form. That fails the whole list, whereas an entry
    // without an id is merely left out.
    QTest::newRow("user id as text")
        << QByteArray(R"({"members":[{"user_id":"5"}]})") << QStringList() << true;
    QTest::newRow("entry that is no object")
        << QByteArray(R"({"members":[null]})") << QStringList() << true;
    QTest::newRow("text instead of list")
        << QByteArray(R"({"members":"none"})") << QStringList() << true;
}

void TestApiClient::memberList()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, members);
    QFETCH(bool, fails);

    ScriptedServer server;
    server.enqueueOk(data);
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    const auto outcome = finish(client.fetchAccountMembers());

    if (fails) {
        QVERIFY(outcome.error);
        QVERIFY(!failureAs<ApiException>(outcome.error));
        return;
    }
    QVERIFY(!outcome.error);
    QStringList got;
    for (const AccountMember &member : *outcome.value)
        got << QStringLiteral("%1 %2").arg(member.userId).arg(member.displayName);
    QCOMPARE(got, members);
}

// --- The archive form ---

void TestApiClient::archiveForm_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<std::optional<qint64>>("folderId");
    // The complete Content-Disposition value of the file part, as bytes.
    QTest::addColumn<QByteArray>("disposition");

    QTest::newRow("root level") << QStringLiteral("fotos.zip") << std::optional<qint64>()
                                << QByteArray(
                                       R"(form-data; name="archive_file"; filename="fotos.zip")");
    // The name goes out as plain UTF-8. The literal is split after \x9c because the "b" that
    // follows is a hex digit and would be read as part of the escape.
    QTest::newRow("into folder 17")
        << QStringLiteral("Übersicht 2024.zip") << std::optional<qint64>(17)
        << QByteArray("form-data; name=\"archive_file\"; filename=\"\xc3\x9c"
                      "bersicht 2024.zip\"");
    // Unescaped, the quote would end the file name and the line breaks would open a new header and
    // a second folder_id part with 99. Quote, CR and LF therefore become %22, %0D and %0A; the
    // rest, colons and semicolons included, stays as it is.
    QTest::newRow("hostile file name")
        << QStringLiteral("x.zip\"\r\nContent-Type: "
                          "text/plain\r\n\r\nboo\r\n--b\r\nContent-Disposition: form-data; "
                          "name=\"folder_id\"\r\n\r\n99\n.zip")
        << std::optional<qint64>(17)
        << QByteArray("form-data; name=\"archive_file\"; filename=\"x.zip%22%0D%0AContent-Type: "
                      "text/plain%0D%0A%0D%0Aboo%0D%0A--b%0D%0AContent-Disposition: form-data; "
                      "name=%22folder_id%22%0D%0A%0D%0A99%0A.zip\"");
}

void TestApiClient::archiveForm()
{
    QFETCH(QString, fileName);
    QFETCH(std::optional<qint64>, folderId);
    QFETCH(QByteArray, disposition);

    // Bytes that look like framing must arrive untouched.
    QByteArray content = "\r\n--boundary\r\n\r\n";
    // Random bytes after the imitated framing, so NULs, quotes and line breaks occur as well, and
    // the file is large enough not to fit into a single small block.
    for (int i = 0; i < 200000; ++i)
        content += char(QRandomGenerator::global()->bounded(256));
    const QString path = writeFile(QStringLiteral("upload.bin"), content);

    ScriptedServer server;
    // imported arrives as a number and is kept as text. The null skipped_type and the absent
    // skipped_size both have to read as 0.
    server.enqueueOk(R"({"imported":3,"skipped_type":null})");
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    const auto outcome = finish(client.importArchive(fileName, path, folderId));

    QVERIFY(!outcome.error);
    QCOMPARE(outcome.value->imported, QStringLiteral("3"));
    QCOMPARE(outcome.value->skippedType, qint64(0));
    QCOMPARE(outcome.value->skippedSize, qint64(0));
    const RecordedRequest &request = server.requests().at(0);
    QVERIFY(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
    QCOMPARE(request.header("Content-Length"), QByteArray::number(request.body.size()));

    const QList<FormPart> parts = parseForm(request);
    // Without a folder there is no folder_id part at all, not an empty one.
    QCOMPARE(parts.size(), folderId ? 2 : 1);
    if (folderId) {
        // The folder's part comes before the file and has no Content-Type of its own.
        QCOMPARE(parts.at(0).headers.size(), 1);
        QCOMPARE(partHeader(parts.at(0), "Content-Disposition"),
                 QByteArray(R"(form-data; name="folder_id")"));
        QCOMPARE(parts.at(0).body, QByteArray::number(*folderId));
    }
    // The file is the last part in either case, with or without a folder.
    const FormPart &file = parts.last();
    // With the name full of line breaks, a header that slipped in would raise this count.
    QCOMPARE(file.headers.size(), 2);
    QCOMPARE(partHeader(file, "Content-Disposition"), disposition);
    QCOMPARE(partHeader(file, "Content-Type"), QByteArray("application/octet-stream"));
    QVERIFY(file.body == content);
}

void TestApiClient::archiveThatCannotBeRead_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << testRoot() + QStringLiteral("/missing/weg.zip");
    // A directory exists but cannot be read as a file, so a check for mere existence would not
    // catch this row.
    QTest::newRow("a folder") << testRoot();
}

void TestApiClient::archiveThatCannotBeRead()
{
    QFETCH(QString, path);

    ScriptedServer server;
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    const auto outcome =
        finish(client.importArchive(QStringLiteral("weg.zip"), path, std::nullopt));

    const auto failure = failureAs<FileReadException>(outcome.error);
    // Shows what was thrown instead if the type is wrong, and stops the test before failure is
    // used below.
    QVERIFY2(failure, qPrintable(failureText(outcome.error)));
    // In the folder row the path does not end in "weg.zip", so the name in the message has to come
    // from the file name argument.
    QVERIFY(QString::fromUtf8(failure->what()).contains(u"weg.zip"));
    // Keeps the event loop running for a moment, so that a request sent by mistake could still
    // reach the server and be counted.
    QTest::qWait(50);
    QCOMPARE(server.requests().size(), 0);
}

// Supplies main() with a QCoreApplication, which gives sockets and coroutines their event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestApiClient)
#include "test_api_client.moc"
