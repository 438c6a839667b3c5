// Running the demo server: its command line, console commands, the fault
// switch, HTTPS, and a restart on the same data folder.
#include "demo_server_process.h"

#include "options.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace demotest;

namespace {

// Starts, stops and restarts the server as a process and checks it through HTTP, its console
// output and its exit code. The listing address serves as the probe: 200 in normal operation, 502
// while the proxy fault is on. The slots share one server and one admin token, so each has to
// leave the server running with the fault switched off. HTTPS and the occupied port are tried with
// further processes, and the command line is parsed directly without starting one.
const std::string kListing = "/mobile/dokumente?limit=200&offset=0";

} // namespace

class DemoServerOperationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void proxyFailureAndBack();
    void demoAddressesWantALoopbackHost_data();
    void demoAddressesWantALoopbackHost();
    void consoleCommands();
    void requestLinesShowNoControlCharacters();
    void commandLine_data();
    void commandLine();
    void sessionsAndDataSurviveARestart();
    void stopsRightAfterItStarts();
    void servesHttpsWithTheGivenCertificate();
    void refusesAPortInUse();

private:
    DemoServerProcess m_server;
    // Fetched once in initTestCase and used across every later stop and start, so the slots after
    // a restart also depend on sessions being kept.
    std::string m_adminToken;
};

void DemoServerOperationTest::initTestCase()
{
    QVERIFY(m_server.start());
    m_adminToken = m_server.signIn("anna");
    QVERIFY(!m_adminToken.empty());
}

void DemoServerOperationTest::cleanupTestCase()
{
    QCOMPARE(m_server.stop(), 0);
}

void DemoServerOperationTest::proxyFailureAndBack()
{
    QVERIFY(m_server.postRaw("/demo/fault?mode=proxy502", "").status == 200);
    const Reply failing = m_server.get(kListing, m_adminToken);
    QCOMPARE(failing.status, 502);
    // rfind with position 0 tests for a prefix, so a charset after the type does no harm.
    QVERIFY(failing.contentType.rfind("text/html", 0) == 0);
    QVERIFY(failing.body.find("502 Bad Gateway") != std::string::npos);
    // The fault covers requests without a token as well: even a correct sign-in gets the 502.
    QCOMPARE(
        m_server.post("/mobile/auth/login", {{"email", "anna"}, {"password", "demo1234"}}).status,
        502);
    // The switch itself has to answer while the fault is on, otherwise it could not be turned off
    // over HTTP again.
    QVERIFY(m_server.get("/demo/fault").body.find("Proxy-Fehler 502") != std::string::npos);

    QVERIFY(m_server.postRaw("/demo/fault?mode=off", "").status == 200);
    QCOMPARE(m_server.get(kListing, m_adminToken).status, 200);
    // An unknown mode is refused; by now the fault is off, so the 400 is the switch's own answer.
    QCOMPARE(m_server.postRaw("/demo/fault?mode=kaputt", "").status, 400);
}

// A web page whose own name was pointed at 127.0.0.1 reaches the server from
// this machine but sends its name as the host: the helpers stay closed.
void DemoServerOperationTest::demoAddressesWantALoopbackHost_data()
{
    // PORT in the host lines is a placeholder for the port the shared server listens on, filled in
    // by the test.
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<QByteArray>("hostLines");
    QTest::addColumn<int>("status");
    const QByteArray read = "GET /demo/fault HTTP/1.1";
    const QByteArray switchOn = "POST /demo/fault?mode=proxy502 HTTP/1.1";
    const QByteArray switchOff = "POST /demo/fault?mode=off HTTP/1.1";
    QTest::newRow("127.0.0.1 with port") << read << QByteArray("Host: 127.0.0.1:PORT") << 200;
    QTest::newRow("127.0.0.1") << read << QByteArray("Host: 127.0.0.1") << 200;
    QTest::newRow("elsewhere in 127/8") << read << QByteArray("Host: 127.1.2.3:8080") << 200;
    QTest::newRow("localhost") << read << QByteArray("Host: localhost") << 200;
    QTest::newRow("LOCALHOST with port") << read << QByteArray("Host: LOCALHOST:PORT") << 200;
    QTest::newRow("[::1]") << read << QByteArray("Host: [::1]") << 200;
    QTest::newRow("[::1] with port") << read << QByteArray("Host: [::1]:PORT") << 200;
    QTest::newRow("switched off from here")
        << switchOff << QByteArray("Host: localhost:PORT") << 200;
    QTest::newRow("foreign name") << read << QByteArray("Host: boese.example") << 403;
    QTest::newRow("foreign name with port")
        << read << QByteArray("Host: boese.example:PORT") << 403;
    // This request would turn the fault on for the shared server. Besides the 403, the listing at
    // the end of the test must still answer 200.
    QTest::newRow("switched on by a foreign name")
        << switchOn << QByteArray("Host: boese.example:PORT") << 403;
    // Starts like a loopback address but is a foreign name, so comparing only the beginning of the
    // host would let it through.
    QTest::newRow("loopback address in front")
        << read << QByteArray("Host: 127.0.0.1.boese.example") << 403;
    QTest::newRow("localhost in front")
        << read << QByteArray("Host: localhost.boese.example") << 403;
    QTest::newRow("port with letters") << read << QByteArray("Host: localhost:80x") << 403;
    QTest::newRow("empty port") << read << QByteArray("Host: localhost:") << 403;
    // Port numbers end at 65535, so this is the first one out of range.
    QTest::newRow("port out of range") << read << QByteArray("Host: 127.0.0.1:65536") << 403;
    QTest::newRow("other IPv6 address") << read << QByteArray("Host: [::2]") << 403;
    QTest::newRow("IPv6 without brackets") << read << QByteArray("Host: ::1") << 403;
    QTest::newRow("outside 127/8") << read << QByteArray("Host: 128.0.0.1") << 403;
    // A Host line with no value; the next row sends no Host line at all.
    QTest::newRow("empty") << read << QByteArray("Host: ") << 403;
    QTest::newRow("none") << read << QByteArray() << 403;
    // The first of the two is a loopback address, and the request is still refused.
    QTest::newRow("two") << read << QByteArray("Host: 127.0.0.1\r\nHost: boese.example") << 403;
}

void DemoServerOperationTest::demoAddressesWantALoopbackHost()
{
    QFETCH(QByteArray, requestLine);
    QFETCH(QByteArray, hostLines);
    QFETCH(int, status);
    hostLines.replace("PORT", QByteArray::number(m_server.port()));
    // An empty hostLines adds nothing, not even a line break, which would end the headers early.
    // The length of 0 is needed for the POST rows, as the server refuses a POST without a length.
    const QByteArray request = requestLine + "\r\n" +
                               (hostLines.isEmpty() ? "" : hostLines + "\r\n") +
                               "Content-Length: 0\r\nConnection: close\r\n\r\n";
    const Reply reply = m_server.exchangeRaw({request.toStdString()}).first;
    QCOMPARE(reply.status, status);
    // The helper's text must appear exactly when access is granted: a refusal may not show the
    // state of the switch.
    QCOMPARE(QString::fromStdString(reply.body).startsWith("Störung: aus"), status == 200);
    // The fault switch stays as it was.
    QCOMPARE(m_server.get(kListing, m_adminToken).status, 200);
}

void DemoServerOperationTest::consoleCommands()
{
    int from = m_server.mark();
    m_server.command("qr jonas");
    // Captures the hex code after APP_LOGIN:, which is then exchanged for a session as the app
    // would do it.
    const auto qr =
        m_server.waitForLine(QStringLiteral("QR-Anmeldung .*: APP_LOGIN:([0-9a-f]+)$"), from);
    QVERIFY(qr.hasMatch());
    const Reply signedIn =
        m_server.post("/mobile/auth/qr-app", {{"token", qr.captured(1).toStdString()}});
    QVERIFY2(signedIn.ok(), signedIn.body.c_str());
    COMPARE_JSON(signedIn.data()["user"]["name"], Json("Jonas Weber"));

    m_server.command("fault proxy502");
    // The command goes through the console while requests come in over HTTP, so the change may
    // take a moment; the listing is asked again until it shows.
    QTRY_COMPARE(m_server.get(kListing, m_adminToken).status, 502);
    m_server.command("fault off");
    QTRY_COMPARE(m_server.get(kListing, m_adminToken).status, 200);

    from = m_server.mark();
    m_server.command("kaputt");
    QVERIFY(m_server.waitForLine(QStringLiteral("^Unbekannter Befehl „kaputt“"), from).hasMatch());
}

// The request log shows the decoded path; escapes in it must not reach the
// terminal as control characters nor break the line.
void DemoServerOperationTest::requestLinesShowNoControlCharacters()
{
    const int from = m_server.mark();
    // Decoded, the path holds an escape character, "[2J", a line break of two characters and, from
    // the two bytes C2 9B, the single control character U+009B.
    QCOMPARE(m_server.get("/mobile/%1B%5B2Jx%0D%0Ay%C2%9B").status, 404);
    const QString mark(QChar(0xFFFD));
    const auto line = m_server.waitForLine(QStringLiteral("\\] GET (.*) -> 404$"), from);
    QVERIFY(line.hasMatch());
    // Four control characters become four replacement marks, while the harmless "[2Jx" and "y"
    // stay. An unreplaced line break would split the line and the pattern would not match.
    QCOMPARE(line.captured(1), "/mobile/" + mark + "[2Jx" + mark + mark + "y" + mark);
}

void DemoServerOperationTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    // For rows that are not valid the last two columns mean nothing, as the parser throws before
    // they are compared.
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("proxyFailure");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("plain") << QStringList{"--data", "d", "--port", "8765"} << true << false << 0;
    QTest::newRow("proxy failure")
        << QStringList{"--data", "d", "--fault", "proxy502"} << true << true << 0;
    QTest::newRow("delay") << QStringList{"--data", "d", "--fault", "delay=1500"} << true << false
                           << 1500;
    QTest::newRow("unknown fault")
        << QStringList{"--data", "d", "--fault", "kaputt"} << false << false << 0;
    QTest::newRow("no data folder") << QStringList{"--port", "0"} << false << false << 0;
    QTest::newRow("port out of range")
        << QStringList{"--data", "d", "--port", "70000"} << false << false << 0;
    QTest::newRow("certificate without key")
        << QStringList{"--data", "d", "--cert", "c.pem"} << false << false << 0;
}

void DemoServerOperationTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    QFETCH(bool, proxyFailure);
    QFETCH(int, delayMs);
    std::vector<std::string> args;
    for (const QString &argument : arguments)
        args.push_back(argument.toStdString());
    // Invalid arguments must end in std::invalid_argument. If the parser returns for such a row,
    // QVERIFY(valid) fails; if it throws for a valid one, the check in the handler does.
    try {
        const demo::CommandLine line = demo::parseCommandLine(args);
        QVERIFY(valid);
        QCOMPARE(line.proxyFailure, proxyFailure);
        QCOMPARE(line.delayMs, delayMs);
        // No row names an address, so this is the default: reachable from this machine only.
        QCOMPARE(line.server.bindAddress, std::string("127.0.0.1"));
    } catch (const std::invalid_argument &) {
        QVERIFY(!valid);
    }
}

void DemoServerOperationTest::sessionsAndDataSurviveARestart()
{
    const Reply made =
        m_server.post("/mobile/dokumente/ordner", {{"name", "Neustart"}}, m_adminToken);
    QVERIFY2(made.ok(), made.body.c_str());
    // Taken before the stop, so that the farewell line found is the one from this shutdown.
    const int beforeStop = m_server.mark();
    QCOMPARE(m_server.stop(), 0);
    QVERIFY(m_server.waitForLine(QStringLiteral("^Demo-Server wird beendet\\.$"), beforeStop)
                .hasMatch());

    QVERIFY(m_server.start());
    // Uses the token from before the restart without signing in again, so a 200 shows that the
    // session was kept.
    const Reply listing = m_server.get(kListing, m_adminToken);
    QCOMPARE(listing.status, 200);
    QVERIFY(folderIdIn(listing, "Neustart").has_value());
    // The sample content is not added a second time.
    int samples = 0;
    // Each comparison adds 0 or 1. A second "Rechnungen" folder would mean that the samples were
    // added again on the second start.
    for (const Json &folder : listing.data()["ordner"])
        samples += folder["name"] == "Rechnungen";
    QCOMPARE(samples, 1);
}

// A stop request that arrives before the server listens must not be lost
// (the first request of the kind would leave it running).
void DemoServerOperationTest::stopsRightAfterItStarts()
{
    // Stopping comes first, so from the second round on the stop hits a server that has only just
    // started. The loop ends with a start, which leaves the server running for the slots that
    // follow.
    for (int round = 0; round < 5; ++round) {
        QCOMPARE(m_server.stop(), 0);
        QVERIFY(m_server.start());
    }
    QCOMPARE(m_server.get(kListing, m_adminToken).status, 200);
}

void DemoServerOperationTest::servesHttpsWithTheGivenCertificate()
{
    QTemporaryDir keys;
    const QString cert = keys.filePath("cert.pem"), key = keys.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                              "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1",
                              "-keyout", key, "-out", cert});
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);

    DemoServerProcess tls({"--cert", cert, "--key", key, "--quiet"});
    QVERIFY(tls.start());
    httplib::SSLClient client("127.0.0.1", tls.port());
    // A self-signed certificate has no other issuer, so it is given to the client as the authority
    // to verify against.
    client.set_ca_cert_path(cert.toStdString().c_str());
    client.enable_server_certificate_verification(true);
    const auto reply =
        client.Post("/mobile/auth/login",
                    Json({{"email", "anna"}, {"password", "demo1234"}}).dump(), "application/json");
    // The result is empty when the connection or the certificate check fails, so it must be tested
    // before the status is read.
    QVERIFY(reply);
    QCOMPARE(reply->status, 200);
    QVERIFY(Json::parse(reply->body)["data"]["token"].is_string());

    QCOMPARE(tls.stop(), 0);
}

void DemoServerOperationTest::refusesAPortInUse()
{
    // A second process on the port the shared server holds must fail to start and end with exit
    // code 1, while the first goes on answering.
    DemoServerProcess second({"--port", QString::number(m_server.port())});
    QVERIFY(!second.start());
    QCOMPARE(second.stop(), 1);
    QCOMPARE(m_server.get(kListing, m_adminToken).status, 200);
}

QTEST_GUILESS_MAIN(DemoServerOperationTest)
#include "demo_server_operation_test.moc"
