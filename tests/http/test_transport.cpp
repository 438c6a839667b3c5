// The transport under the calls: responses cut off before their end or too
// long for memory, TLS with a trusted and an untrusted certificate,
// redirects, the German text of every failure, every status through to the
// decoding, one connection per request, no cookies, no HTTP/2, the log.

#include "api/api_client.h"
#include "api_test_util.h"
#include "http/transport.h"
#include "scripted_server.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>

#include <atomic>
#include <optional>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// A complete answer of 26 bytes, well-formed on its own. In the cut-off rows only the framing (a
// missing length or last chunk) shows that something is absent, so a client that merely parsed the
// body would accept it.
const QByteArray kOk = R"({"ok":true,"data":{"x":1}})";

// Frames data as one HTTP chunk with its size in hexadecimal, so the 26 bytes of kOk begin with
// "1a". The closing "0" chunk is left to the caller, and rows that want a cut-off answer leave it
// out.
QByteArray chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// Trusts the scripted server's test CA for the lifetime of the object.
class TrustTestCa {
public:
    // The trust is set through a free function and not on a client, so it outlasts any one
    // ApiClient. The destructor has to clear it again, or untrustedTls and the "untrusted" row
    // would depend on which test ran before them.
    explicit TrustTestCa(const QSslCertificate &ca)
    {
        http::setTrustedCertificatesForTests(ca.toPem());
    }
    ~TrustTestCa() { http::setTrustedCertificatesForTests({}); }
};

// Counts what a download writes into it.
class CountingSink final : public ByteSink {
public:
    // Only the size is added up and the data is dropped, so a body above the in-memory limit can
    // pass through without being held here.
    void write(const char *, qint64 size) override { bytes += size; }
    // Atomic, so that write may run on another thread than the one that reads the total.
    std::atomic<qint64> bytes{0};
};

// The text of a failure, which must be a transport failure.
QString transportFailure(const std::exception_ptr &error)
{
    // Anything other than a NetworkException comes back as a marked text instead of failing here,
    // so the caller's QCOMPARE prints what really happened next to the expected German text.
    const auto failure = failureAs<NetworkException>(error);
    if (!failure)
        return error ? QStringLiteral("<other failure: %1>").arg(failureText(error))
                     : QStringLiteral("<no failure>");
    return QString::fromUtf8(failure->what());
}

template <typename T> QString transportFailure(const Outcome<T> &outcome)
{
    return transportFailure(outcome.error);
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data". Servers,
// clients and trusted certificates are locals of the test body, so each row starts with fresh ones
// and no queued answer carries over.
class TestTransport : public QObject {
    Q_OBJECT

private slots:
    void cutOffResponse_data();
    void cutOffResponse();
    void answerTooLongForMemory_data();
    void answerTooLongForMemory();
    void trustedTls();
    void untrustedTls();
    void http2IsNotOffered();
    void redirects_data();
    void redirects();
    void redirectedRequest_data();
    void redirectedRequest();
    void failureBeforeAnyAnswer_data();
    void failureBeforeAnyAnswer();
    void failureTextWithoutPassword_data();
    void failureTextWithoutPassword();
    void statusReachesTheDecoder_data();
    void statusReachesTheDecoder();
    void logNamesNoSecret();
    void eachRequestOnItsOwnConnection();
    void cookiesAreNotKept();
};

void TestTransport::cutOffResponse_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<bool>("reset"); // a TCP reset instead of an orderly close

    const QByteArray json = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const QByteArray octets = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    const QByteArray chunked = "Transfer-Encoding: chunked\r\n\r\n";
    // qCompress puts a four-byte length in front of the zlib stream. HTTP's "deflate" coding is
    // the bare zlib stream, so mid(4) removes that prefix. The 4000 blanks are legal whitespace
    // after the JSON and leave it parsable once unpacked.
    const QByteArray zlibOk = qCompress(QByteArray(kOk).append(QByteArray(4000, ' '))).mid(4);

    QTest::newRow("short of content-length")
        << false << QByteArray(json + "Content-Length: 100\r\n\r\n" + kOk) << false;
    // An incomplete answer has to count as a transport failure even when its status already
    // reports an error; the status must not lead to the half-received body being decoded.
    QTest::newRow("short of content-length, status 500")
        << false
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n"
                      "Content-Length: 100\r\n\r\n" +
                      kOk)
        << false;
    QTest::newRow("chunked without last chunk")
        << false << QByteArray(json + chunked + chunk(kOk)) << false;
    // The header announces the full compressed size while only half of it is sent, so both the
    // length and the zlib stream end early.
    QTest::newRow("compressed, short of content-length")
        << false
        << QByteArray(json + "Content-Encoding: deflate\r\nContent-Length: " +
                      QByteArray::number(zlibOk.size()) + "\r\n\r\n" +
                      zlibOk.left(zlibOk.size() / 2))
        << false;
    QTest::newRow("reset in the body")
        << false << QByteArray(json + "Content-Length: 100\r\n\r\n" + kOk) << true;
    QTest::newRow("download short of content-length")
        << true << QByteArray(octets + "Content-Length: 5000\r\n\r\n" + QByteArray(3000, 'x'))
        << false;
    QTest::newRow("download chunked without last chunk")
        << true << QByteArray(octets + chunked + chunk(QByteArray(3000, 'x'))) << false;
    QTest::newRow("download compressed, short of content-length")
        << true
        << QByteArray(octets + "Content-Encoding: deflate\r\nContent-Length: " +
                      QByteArray::number(zlibOk.size()) + "\r\n\r\n" +
                      zlibOk.left(zlibOk.size() / 2))
        << false;
    QTest::newRow("download reset in chunked body")
        << true << QByteArray(octets + chunked + chunk(QByteArray(3000, 'x'))) << true;
}

// Plays one broken answer and expects two things of either call: no value at all, not even a
// partial one, and a NetworkException with a text that is not empty.
void TestTransport::cutOffResponse()
{
    QFETCH(bool, download);
    QFETCH(QByteArray, response);
    QFETCH(bool, reset);

    ScriptedServer server;
    if (reset)
        server.enqueueReset(response);
    else
        server.enqueueRaw(response);
    ApiClient client(server.baseUrl(), QStringLiteral("t"));

    std::exception_ptr error;
    if (download) {
        const auto outcome = finish(client.downloadDocument(9, std::nullopt));
        QVERIFY2(!outcome.value, "a partial body was returned");
        error = outcome.error;
    } else {
        const auto outcome = finish(client.listDocuments(std::nullopt));
        QVERIFY2(!outcome.value, "a partial body was used");
        error = outcome.error;
    }
    const auto failure = failureAs<NetworkException>(error);
    QVERIFY2(failure, qPrintable(failureText(error)));
    QVERIFY(!QByteArray(failure->what()).isEmpty());
}

void TestTransport::answerTooLongForMemory_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("framing"); // "announced": Content-Length only, few bytes follow
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("fails");

    // The limit itself is still allowed: a body of exactly this length fits and one byte more
    // fails. Taking the constant from the transport keeps the rows at that edge when it changes.
    const qint64 limit = http::kMaxAnswerInMemory;
    QTest::newRow("listing, announced one byte too long")
        << "listing" << "announced" << limit + 1 << true;
    // Chunked framing announces no total, so here the excess can only be noticed by counting the
    // bytes as they arrive.
    QTest::newRow("listing, chunked, one byte too long")
        << "listing" << "chunked" << limit + 1 << true;
    QTest::newRow("download into memory, just fits") << "download" << "length" << limit << false;
    QTest::newRow("download into a target, not limited")
        << "target" << "chunked" << limit + 1 << false;
}

// An answer held in memory stops at the limit with a text of its own, the
// one announced too long before its body is read; a download into a target
// has no such limit.
void TestTransport::answerTooLongForMemory()
{
    QFETCH(QString, call);
    QFETCH(QString, framing);
    QFETCH(qint64, length);
    QFETCH(bool, fails);

    QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    ScriptedServer server;
    if (framing == u"announced") {
        // Only 1000 bytes of the announced body are ever sent, so the refusal has to come from the
        // Content-Length header. A client that waited for the body would not arrive at the
        // expected text.
        server.enqueueHold(response + "Content-Length: " + QByteArray::number(length) +
                           "\r\n\r\n" + QByteArray(1000, ' '));
    } else {
        // A body of blanks is no JSON, which does no harm: the listing rows must fail before
        // anything is decoded, and the download rows only count bytes.
        const QByteArray body(length, ' ');
        if (framing == u"chunked")
            response += "Transfer-Encoding: chunked\r\n\r\n" + chunk(body) + "0\r\n\r\n";
        else
            response += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n" + body;
        server.enqueueRaw(response);
        // Gives up this function's hold on the large buffer before the call starts, since the
        // client may need about as much memory again.
        response.clear();
    }
    ApiClient client(server.baseUrl(), QStringLiteral("t"));

    std::exception_ptr error;
    qint64 received = 0;
    if (call == u"listing") {
        error = finish(client.listDocuments(std::nullopt), 60000).error;
    } else if (call == u"download") {
        // These calls get a timeout of 60000 ms, because a body of the full limit has to be
        // transferred first.
        const auto outcome = finish(client.downloadDocument(9, std::nullopt), 60000);
        error = outcome.error;
        received = outcome.value ? outcome.value->size() : 0;
    } else {
        auto sink = std::make_shared<CountingSink>();
        error = finish(client.downloadDocumentTo(9, std::nullopt, sink), 60000).error;
        received = sink->bytes;
    }
    if (fails) {
        // The exact text matters: an answer that was too long must not be reported with the text
        // for a connection that was cut off.
        QCOMPARE(transportFailure(error),
                 QStringLiteral("Die Antwort des Servers ist zu groß; sie wurde abgebrochen."));
    } else {
        QVERIFY2(!error, qPrintable(failureText(error)));
        QCOMPARE(received, length);
    }
}

void TestTransport::trustedTls()
{
    ScriptedServer server(ScriptedServer::Mode::Tls);
    server.enqueueOk(R"({"ordner":[{"id":1,"name":"A"}]})");
    TrustTestCa trust(server.caCertificate());
    ApiClient client(server.baseUrl(), QStringLiteral("t"));

    const auto outcome = finish(client.listDocuments(std::nullopt));
    QVERIFY2(!outcome.error, qPrintable(failureText(outcome.error)));
    QCOMPARE(outcome.value->entries.folders.size(), 1);
    QCOMPARE(server.requests().at(0).header("Authorization"), QByteArray("Bearer t"));
}

void TestTransport::untrustedTls()
{
    ScriptedServer server(ScriptedServer::Mode::Tls);
    server.enqueueOk();
    ApiClient client(server.baseUrl(), QStringLiteral("t"));

    const auto outcome = finish(client.listDocuments(std::nullopt));
    QVERIFY(failureAs<NetworkException>(outcome.error));
    // Leaves a request that was wrongly sent time to arrive and be recorded; without the pause the
    // count of 0 could pass too early.
    QTest::qWait(100);
    QCOMPARE(server.requests().size(), 0);
}

void TestTransport::http2IsNotOffered()
{
    ScriptedServer server(ScriptedServer::Mode::Tls);
    // The server names h2 first, so a client that offered HTTP/2 during the TLS handshake would
    // end up with it. The check below accepts "http/1.1" as well as no negotiated protocol.
    server.setOfferedProtocols({"h2", "http/1.1"});
    server.enqueueOk();
    TrustTestCa trust(server.caCertificate());
    ApiClient client(server.baseUrl(), QStringLiteral("t"));

    const auto outcome = finish(client.listDocuments(std::nullopt));
    QVERIFY2(!outcome.error, qPrintable(failureText(outcome.error)));
    QVERIFY(!server.requests().at(0).negotiatedProtocol.startsWith("h2"));
}

void TestTransport::redirects_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("location"); // {own}: own port, {other}: the other server's port
    QTest::addColumn<bool>("followed");

    QTest::newRow("same origin") << false << QStringLiteral("/mobile/neu") << true;
    QTest::newRow("same origin, absolute")
        << false << QStringLiteral("http://127.0.0.1:{own}/mobile/neu") << true;
    QTest::newRow("other port") << false << QStringLiteral("http://127.0.0.1:{other}/mobile/neu")
                                << false;
    QTest::newRow("other host name")
        << false << QStringLiteral("http://localhost:{own}/mobile/neu") << false;
    // The TLS server is addressed as localhost, so the host name stays the same here and the
    // change of scheme and port is what must stop the redirect.
    QTest::newRow("https to http")
        << true << QStringLiteral("http://localhost:{other}/mobile/neu") << false;
}

void TestTransport::redirects()
{
    QFETCH(bool, tls);
    QFETCH(QString, location);
    QFETCH(bool, followed);

    ScriptedServer first(tls ? ScriptedServer::Mode::Tls : ScriptedServer::Mode::Http);
    ScriptedServer other;
    TrustTestCa trust(first.caCertificate());
    location.replace(QStringLiteral("{own}"), QString::number(first.port()))
        .replace(QStringLiteral("{other}"), QString::number(other.port()));
    first.enqueue(307, {}, {}, {{"Location", location.toUtf8()}});
    first.enqueueOk(R"({"x":1})");
    // The other server has an answer ready, so a redirect followed by mistake would succeed there
    // and show up in its request count, which must stay 0 in every row.
    other.enqueueOk(R"({"x":1})");
    ApiClient client(first.baseUrl(), QStringLiteral("geheim"));

    const auto outcome = finish(client.listDocuments(std::nullopt));
    QTest::qWait(100);
    QCOMPARE(other.requests().size(), 0);
    if (followed) {
        QVERIFY2(!outcome.error, qPrintable(failureText(outcome.error)));
        QCOMPARE(first.requests().size(), 2);
        QCOMPARE(first.requests().at(1).target, QByteArray("/mobile/neu"));
        // The token is sent again only because the target has the same origin; in the rows that
        // are not followed, neither server sees a second request.
        QCOMPARE(first.requests().at(1).header("Authorization"), QByteArray("Bearer geheim"));
    } else {
        QCOMPARE(first.requests().size(), 1);
        QVERIFY(failureAs<NetworkException>(outcome.error));
    }
}

void TestTransport::redirectedRequest_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("method"); // of the second request; its body is the first one's
                                            // when the method stays

    QTest::newRow("307 keeps the form") << 307 << "import" << QByteArray("POST");
    QTest::newRow("308 keeps the JSON") << 308 << "version" << QByteArray("POST");
    // 303 asks for a GET whatever came before, while 301 and 302 change only a POST. That is why
    // the DELETE in the last row keeps its method, and 307 and 308 keep both method and body.
    QTest::newRow("303 turns into GET") << 303 << "version" << QByteArray("GET");
    QTest::newRow("302 after POST turns into GET") << 302 << "import" << QByteArray("GET");
    QTest::newRow("301 keeps DELETE") << 301 << "delete" << QByteArray("DELETE");
}

void TestTransport::redirectedRequest()
{
    QFETCH(int, status);
    QFETCH(QString, call);
    QFETCH(QByteArray, method);

    QTemporaryFile archive;
    QVERIFY(archive.open());
    QByteArray content;
    // The bytes run 0, 7, 15, 23 and so on, and the pattern repeats only after 1024 of them. A
    // body sent again from the wrong position or cut short therefore differs from the first one.
    for (int i = 0; i < 300000; ++i)
        content += char(i * 31 >> 2);
    archive.write(content);
    // importArchive is given the file's name, not this object, so the buffered bytes must be
    // written out before it reads the file.
    archive.flush();

    ScriptedServer server;
    server.enqueue(status, {}, {}, {{"Location", "/mobile/weiter"}});
    server.enqueueOk(R"({"version":2})");
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    std::exception_ptr error;
    // The import takes its content from a file and the new version from memory, so between them
    // the rows cover sending both kinds of body a second time.
    if (call == u"import")
        error =
            finish(client.importArchive(QStringLiteral("a.zip"), archive.fileName(), std::nullopt))
                .error;
    else if (call == u"version")
        error = finish(client.uploadVersion(content, 4, QStringLiteral("a"), QString())).error;
    else
        error = finish(client.deleteDocument(4)).error;
    QVERIFY2(!error, qPrintable(failureText(error)));

    QCOMPARE(server.requests().size(), 2);
    const RecordedRequest &first = server.requests().at(0);
    const RecordedRequest &second = server.requests().at(1);
    QCOMPARE(second.target, QByteArray("/mobile/weiter"));
    QCOMPARE(second.method, method);
    QCOMPARE(second.header("Authorization"), QByteArray("Bearer t"));
    // When the method stays, the body has to be sent again from its start with the same
    // Content-Type. After a change to GET no body may follow.
    if (method == first.method) {
        QVERIFY(second.body == first.body);
        QCOMPARE(second.header("Content-Type"), first.header("Content-Type"));
    } else {
        QCOMPARE(second.body, QByteArray());
    }
    // The form or JSON around the content adds bytes, so a complete first body is longer than the
    // content alone. Without this check two equally truncated bodies would pass the comparison
    // above.
    if (call != u"delete")
        QVERIFY(first.body.size() > content.size());
}

void TestTransport::failureBeforeAnyAnswer_data()
{
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<QString>("text");

    const QString incomplete = QStringLiteral(
        "Die Serveradresse ist unvollständig oder ungültig. Gib sie mit https:// und dem Namen "
        "des Servers an, zum Beispiel https://server.example");
    const QString scheme = QStringLiteral("Die Serveradresse muss mit https:// (oder http://) "
                                          "beginnen, zum Beispiel https://server.example");
    QTest::newRow("no scheme") << QStringLiteral("server.example") << incomplete;
    // Read strictly as a URL, "localhost" is the scheme and "8080" the path. The user left the
    // scheme out, though, so the text about an incomplete address is expected and not the one
    // about a wrong scheme.
    QTest::newRow("host and port without scheme") << QStringLiteral("localhost:8080") << incomplete;
    QTest::newRow("no host") << QStringLiteral("https://") << incomplete;
    QTest::newRow("unparsable") << QStringLiteral("http://[::1") << incomplete;
    QTest::newRow("blank in the host") << QStringLiteral("https://a b.example") << incomplete;
    // This address has no host either, yet the scheme text is expected: a wrong scheme is reported
    // ahead of a missing host.
    QTest::newRow("file address") << QStringLiteral("file:///etc") << scheme;
    QTest::newRow("other protocol") << QStringLiteral("ftp://127.0.0.1") << scheme;
}

// No server is started, because each address must already be refused by its form. The exact text
// is compared, so a failed connection attempt would not pass.
void TestTransport::failureBeforeAnyAnswer()
{
    QFETCH(QString, baseUrl);
    QFETCH(QString, text);

    ApiClient client(baseUrl, QStringLiteral("t"));
    QCOMPARE(transportFailure(finish(client.listDocuments(std::nullopt))), text);
}

void TestTransport::failureTextWithoutPassword_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("text"); // {port}: the port of the refused address

    QTest::newRow("refused connection")
        << "refused"
        << "Der Server „127.0.0.1“ hat die Verbindung abgelehnt. Prüfe die Serveradresse und den "
           "Port.";
    // The top-level domain "invalid" is reserved and does not resolve, so the row does not depend
    // on which names exist.
    QTest::newRow("unknown host") << "unknown"
                                  << "Der Server „host.invalid“ wurde nicht gefunden. Prüfe die "
                                     "Serveradresse und die Internetverbindung.";
    QTest::newRow("untrusted certificate")
        << "untrusted"
        << "Dem Zertifikat des Servers „localhost“ wird nicht vertraut; die Verbindung wurde aus "
           "Sicherheitsgründen nicht aufgebaut.";
    QTest::newRow("certificate for another host name")
        << "other host"
        << "Das Zertifikat des Servers gilt nicht für „localhost“. Prüfe die Serveradresse; die "
           "Verbindung wurde aus Sicherheitsgründen nicht aufgebaut.";
    QTest::newRow("cut off") << "cut"
                             << "Die Verbindung zum Server wurde unterbrochen, bevor seine "
                                "Antwort vollständig war. Bitte versuche es erneut.";
    QTest::newRow("closed without an answer")
        << "nothing"
        << "Der Server hat die Verbindung ohne Antwort beendet. Bitte versuche es erneut.";
    QTest::newRow("not HTTP") << "garbage"
                              << "Der Server „127.0.0.1“ hat keine gültige HTTP-Antwort gesendet.";
    QTest::newRow("redirect to another origin")
        << "redirect"
        << "Der Server hat die Anfrage an eine andere Adresse weitergeleitet. Aus "
           "Sicherheitsgründen folgt Aktenhort nur Weiterleitungen auf denselben Server.";
    QTest::newRow("redirect loop") << "loop"
                                   << "Der Server leitet die Anfrage immer wieder weiter; sie "
                                      "wurde deshalb abgebrochen.";
    QTest::newRow("unparsable address")
        << "address"
        << "Die Serveradresse ist unvollständig oder ungültig. Gib sie mit https:// und dem Namen "
           "des Servers an, zum Beispiel https://server.example";
}

// A failed download is shown to the user; its text must not carry the
// document password that went out in the address.
void TestTransport::failureTextWithoutPassword()
{
    QFETCH(QString, failure);
    QFETCH(QString, text);

    const ScriptedServer::Mode mode = failure == u"untrusted" ? ScriptedServer::Mode::Tls
                                      : failure == u"other host"
                                          ? ScriptedServer::Mode::TlsOtherHost
                                          : ScriptedServer::Mode::Http;
    ScriptedServer server(mode);
    ScriptedServer other;
    // Filled only for the "other host" row. With the CA trusted there, the name in the certificate
    // is the one thing left to object to; in the "untrusted" row it stays empty, so the unknown CA
    // is what fails.
    std::optional<TrustTestCa> trust;
    if (failure == u"other host")
        trust.emplace(server.caCertificate());
    QString baseUrl = server.baseUrl();
    if (failure == u"address") {
        baseUrl = QStringLiteral("http://[::1");
    } else if (failure == u"refused") {
        baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    } else if (failure == u"unknown") {
        baseUrl = QStringLiteral("http://host.invalid");
    } else if (failure == u"redirect") {
        // The target carries a password in its query, so a failure text that quoted the Location
        // header would no longer equal the expected one. The other server must not receive a
        // request.
        server.enqueue(302, {}, {},
                       {{"Location", other.baseUrl().toUtf8() + "/x?doc_password=geheim"}});
    } else if (failure == u"loop") {
        // A handler instead of queued answers, since the number of redirects the client follows
        // before giving up is not fixed here. Each request is sent back to its own target, so the
        // loop has no end of its own.
        server.setHandler([](const RecordedRequest &request) {
            return ScriptedServer::rawResponse(302, {}, {}, {{"Location", request.target}});
        });
    } else if (failure == u"cut") {
        // Ten bytes are announced and three sent, so the connection ends seven bytes short, after
        // a valid header. In the next case not a single byte is sent, which has a text of its own.
        server.enqueueRaw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    } else if (failure == u"nothing") {
        server.enqueueRaw({});
    } else if (failure == u"garbage") {
        server.enqueueRaw("Kein HTTP, sondern Text.\r\n\r\n");
    }
    ApiClient client(baseUrl, QStringLiteral("t"));

    const auto outcome = finish(client.downloadDocument(9, QStringLiteral("geheim")));
    const auto error = failureAs<NetworkException>(outcome.error);
    QVERIFY2(error, qPrintable(failureText(outcome.error)));
    // Comparing the whole text also proves that the password is not in it, wherever in the address
    // or the redirect it might have come from.
    QCOMPARE(QString::fromUtf8(error->what()), text);
    QCOMPARE(other.requests().size(), 0);
}

void TestTransport::statusReachesTheDecoder_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("download");
    QTest::addColumn<QString>("text"); // empty: success

    const QList<int> statuses = {200, 204, 400, 401, 403, 407, 418, 429, 500, 502};
    for (const int status : statuses) {
        // The 204 answer has no body, so the decoder must supply a text with the status itself.
        // For the others the server's own error text is expected, even with status 200, because
        // the envelope says "ok": false.
        const QString refusal = status == 204
                                    ? QStringLiteral("Ungueltige Antwort vom Server (204).")
                                    : QStringLiteral("Abgelehnt mit %1.").arg(status);
        QTest::addRow("listing, %d", status) << status << false << refusal;
        // A download does not show the server's error text but one chosen by status: 401 asks for
        // the password, 403 calls it wrong, and the rest, 204 included, name the number. Only 200
        // succeeds.
        QString download = QStringLiteral("Download fehlgeschlagen (%1).").arg(status);
        if (status == 200)
            download.clear();
        else if (status == 401)
            download = QStringLiteral("<password>");
        else if (status == 403)
            download = QStringLiteral("Falsches Dokument-Passwort.");
        QTest::addRow("download, %d", status) << status << true << download;
    }
}

// Every complete answer, whatever its status, reaches the envelope or the
// download table; the text shown never carries the document password.
void TestTransport::statusReachesTheDecoder()
{
    QFETCH(int, status);
    QFETCH(bool, download);
    QFETCH(QString, text);

    ScriptedServer server;
    // Both calls get the same body. For a download with status 200 this refusal is plain document
    // content and has to come back byte for byte.
    const QByteArray envelope = status == 204
                                    ? QByteArray()
                                    : QByteArray(R"({"ok":false,"error":"Abgelehnt mit )" +
                                                 QByteArray::number(status) + R"(."})");
    server.enqueue(status, envelope);
    ApiClient client(server.baseUrl(), QStringLiteral("t"));

    std::exception_ptr error;
    if (download) {
        // The blank in the password must be encoded in the address. The search for "geheim" below
        // finds the password however the blank was written.
        const auto outcome = finish(client.downloadDocument(9, QStringLiteral("a geheim")));
        error = outcome.error;
        if (!error)
            QCOMPARE(*outcome.value, envelope);
    } else {
        error = finish(client.listDocuments(std::nullopt)).error;
    }
    if (text.isEmpty()) {
        QVERIFY2(!error, qPrintable(failureText(error)));
    } else if (text == u"<password>") {
        QVERIFY(failureAs<DocPasswordRequiredException>(error));
    } else {
        QVERIFY2(failureAs<ApiException>(error), qPrintable(failureText(error)));
        QCOMPARE(failureText(error), text);
    }
    QVERIFY(!failureText(error).contains(u"geheim"));
    QVERIFY(!failureText(error).contains(u"doc_password"));
}

void TestTransport::logNamesNoSecret()
{
    // Static, because the message handler is a plain function pointer and its lambda can capture
    // nothing. It is cleared because its content outlives a single run of the test.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &context, const QString &message) {
            if (qstrcmp(context.category, "aktenhort.http") == 0)
                lines << message;
        });
    // QVERIFY and QCOMPARE leave the function at the first failure, so a guard puts the handler
    // and the filter rules back on every way out. Otherwise later tests would lose their messages
    // to this handler.
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    });

    ScriptedServer server;
    server.setHandler([](const RecordedRequest &) {
        return ScriptedServer::rawResponse(200, R"({"ok":true,"data":{"token":"tok-geheim"}})",
                                           "application/json");
    });
    ApiClient client(server.baseUrl(), QStringLiteral("tok-alt"));
    QVERIFY(!finish(client.listDocuments(std::nullopt)).error);
    QCOMPARE(lines, QStringList()); // off by default

    QLoggingCategory::setFilterRules(QStringLiteral("aktenhort.http.info=true"));
    QVERIFY(!finish(client.login(QStringLiteral("anna"), QStringLiteral("pw-geheim"))).error);
    finish(client.downloadDocument(9, QStringLiteral("dok-geheim")));
    // Three requests were made but two lines are expected: the listing ran before the category was
    // switched on.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith(u"POST /mobile/auth/login status 200, sent "),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(u"GET /mobile/dokumente/9/download status 200, sent 0 B"),
             qPrintable(lines.at(1)));
    for (const QString &line : lines) {
        QVERIFY2(line.contains(u" ms"), qPrintable(line));
        // "tok-" covers both the token the client started with and the one in the login answer.
        // The question mark stands for the whole query, which is where the document password
        // travels.
        QVERIFY2(!line.contains(u"geheim") && !line.contains(u"tok-") && !line.contains(u"?") &&
                     !line.contains(u"127.0.0.1"),
                 qPrintable(line));
    }
}

void TestTransport::eachRequestOnItsOwnConnection()
{
    ScriptedServer server;
    for (int i = 0; i < 4; ++i)
        server.enqueueKeepAlive(200, kOk);
    ApiClient client(server.baseUrl(), QStringLiteral("t"));

    QVERIFY(!finish(client.listDocuments(std::nullopt)).error);
    QVERIFY(!finish(client.listDocuments(1)).error);
    // Two at once, too.
    Outcome<ListingPage> a, b;
    // Both calls are started before either is waited for, so they overlap. The tasks are kept in
    // runA and runB, and the outcomes are declared before them, so all are still there when the
    // calls finish.
    auto runA = detail::capture(client.listDocuments(2), &a);
    auto runB = detail::capture(client.listDocuments(3), &b);
    QTRY_VERIFY(a.finished && b.finished);

    QCOMPARE(server.requests().size(), 4);
    QCOMPARE(server.connectionCount(), 4);
    // Connections are numbered from 1. The server notices a close only some time after the call
    // has ended, so each one is polled for.
    for (int connection = 1; connection <= 4; ++connection)
        QTRY_VERIFY(server.connectionClosedByClient(connection));
}

void TestTransport::cookiesAreNotKept()
{
    ScriptedServer server;
    // Path=/ makes the cookie valid for any address on this server, so a client with a cookie
    // store would send it with the second request, which comes from the same ApiClient.
    server.enqueue(200, kOk, "application/json", {{"Set-Cookie", "sitzung=abc; Path=/"}});
    server.enqueueOk();
    ApiClient client(server.baseUrl(), QStringLiteral("t"));

    QVERIFY(!finish(client.listDocuments(std::nullopt)).error);
    QVERIFY(!finish(client.listDocuments(std::nullopt)).error);
    QCOMPARE(server.requests().at(1).header("Cookie"), QByteArray());
}

// Runs the tests with a QCoreApplication, which supplies the event loop that Qt's networking and
// timers need, without requiring a display.
QTEST_GUILESS_MAIN(TestTransport)
#include "test_transport.moc"
