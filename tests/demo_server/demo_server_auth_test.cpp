// The demo server's sign-in and sessions, checked over real sockets against
// a running instance.
#include "demo_server_process.h"

#include "crypto.h"

#include <QRegularExpression>
#include <QTest>

#include <ctime>

using namespace demotest;

namespace {

// A request that needs a session. The tests use it to see whether a token is accepted: 200 if it
// is, 401 if not.
const std::string kListing = "/mobile/dokumente?limit=200&offset=0";
// The server prints its mails on the console. The group captures the six digits, and the dots are
// escaped because this is a pattern.
const QString kMailLine = QStringLiteral(
    "E-Mail an lena\\.fischer@lindenhof\\.example: Dein Anmeldecode lautet (\\d{6})");

Json loginBody(const std::string &login, const std::string &password)
{
    return {{"email", login}, {"password", password}, {"device_name", "Windows-Client"}};
}

// A secret that is not valid base32 gives an empty code, so the sign-in that follows fails as a
// normal test failure.
std::string totpNow(const QString &base32Secret)
{
    const auto key = demo::crypto::base32Decode(base32Secret.toStdString());
    return key ? demo::crypto::hotp(*key, demo::crypto::totpStep(std::time(nullptr))) : "";
}

} // namespace

// All tests talk to one server, which initTestCase starts, and run in the order declared here.
// Sessions and console lines of earlier tests are still there, so a test that looks for its own
// line first takes a mark() and searches from that point.
class DemoServerAuthTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void totpFollowsRfc6238_data();
    void totpFollowsRfc6238();
    void refusals_data();
    void refusals();
    void passwordSignIn_data();
    void passwordSignIn();
    void deviceNameOnTheConsole_data();
    void deviceNameOnTheConsole();
    void emailSecondFactor();
    void newCodeKeepsTheFailures();
    void newCodesAreLimited();
    void authenticatorSecondFactor();
    void qrSignInIsSingleUse();
    void signOutEndsTheSession();

private:
    // Signs in as Lena, who gets her code by e-mail: the pending token.
    std::string emailSignIn();
    Reply verifyCode(const std::string &pending, const std::string &code);

    DemoServerProcess m_server;
    std::string m_adminToken;
};

// A refused sign-in gives an empty string, which callers must check before they go on. Each call
// starts a new pending sign-in with a code of its own.
std::string DemoServerAuthTest::emailSignIn()
{
    const Reply reply = m_server.post("/mobile/auth/login", loginBody("lena", "demo1234"));
    return reply.ok() ? reply.data().value("pending_token", "") : "";
}

Reply DemoServerAuthTest::verifyCode(const std::string &pending, const std::string &code)
{
    return m_server.post("/mobile/auth/verify-2fa", {{"pending_token", pending}, {"code", code}});
}

void DemoServerAuthTest::initTestCase()
{
    // If a check in this function fails, Qt Test runs none of the tests, so they may rely on the
    // server and the admin token.
    QVERIFY(m_server.start());
    m_adminToken = m_server.signIn("anna");
    QVERIFY(!m_adminToken.empty());
}

void DemoServerAuthTest::cleanupTestCase()
{
    // The run also fails if the server does not end with 0, even when each test has passed.
    QCOMPARE(m_server.stop(), 0);
}

void DemoServerAuthTest::totpFollowsRfc6238_data()
{
    // Test vectors of RFC 6238, appendix B (HMAC-SHA1, 8 digits).
    QTest::addColumn<qint64>("time");
    // The code is text, because a number would lose the leading zero of 07081804.
    QTest::addColumn<QString>("code");
    // With steps of 30 seconds, 59 still belongs to step 1 (59 / 30 = 1), one second before the
    // next.
    QTest::newRow("59") << qint64(59) << "94287082";
    QTest::newRow("1111111109") << qint64(1111111109) << "07081804";
    QTest::newRow("1234567890") << qint64(1234567890) << "89005924";
    QTest::newRow("2000000000") << qint64(2000000000) << "69279037";
}

void DemoServerAuthTest::totpFollowsRfc6238()
{
    QFETCH(qint64, time);
    QFETCH(QString, code);
    // These 20 characters are the key itself, not its base32 form, so nothing is decoded here.
    const std::string key = "12345678901234567890";
    QCOMPARE(QString::fromStdString(demo::crypto::hotp(key, demo::crypto::totpStep(time), 8)),
             code);
}

void DemoServerAuthTest::refusals_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    // An empty text stands for no token and "admin" for the token from initTestCase. Other values
    // are sent as they are.
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const QString listing = QString::fromStdString(kListing);
    QTest::newRow("listing without token")
        << "GET" << listing << ""
        << "" << 401 << "Sitzung abgelaufen. Bitte melde dich erneut an.";
    QTest::newRow("listing with unknown token")
        << "GET" << listing << ""
        << "abc123" << 401 << "Sitzung abgelaufen. Bitte melde dich erneut an.";
    QTest::newRow("wrong password") << "POST"
                                    << "/mobile/auth/login"
                                    << R"({"email":"anna","password":"falsch"})"
                                    << "" << 401 << "E-Mail/Benutzername oder Passwort ist falsch.";
    // Status and text equal those for a wrong password, so the answer does not tell whether the
    // login exists.
    QTest::newRow("unknown login, same answer")
        << "POST"
        << "/mobile/auth/login"
        << R"({"email":"niemand@lindenhof.example","password":"demo1234"})"
        << "" << 401 << "E-Mail/Benutzername oder Passwort ist falsch.";
    // The password is the one that works for the accounts, so it cannot be the reason for the
    // refusal.
    QTest::newRow("member without account")
        << "POST"
        << "/mobile/auth/login"
        << R"({"email":"k.neumann@lindenhof.example","password":"demo1234"})"
        << "" << 401 << "E-Mail/Benutzername oder Passwort ist falsch.";
    QTest::newRow("empty credentials")
        << "POST"
        << "/mobile/auth/login"
        << R"({"email":"","password":""})"
        << "" << 400 << "Bitte E-Mail oder Benutzername und Passwort eingeben.";
    QTest::newRow("body not JSON") << "POST"
                                   << "/mobile/auth/login"
                                   << "email=anna"
                                   << "" << 400 << "Die Anfrage ist kein gültiges JSON-Objekt.";
    QTest::newRow("unknown pending token")
        << "POST"
        << "/mobile/auth/verify-2fa"
        << R"({"pending_token":"x","code":"123456"})"
        << "" << 401 << "Die Anmeldung ist abgelaufen. Bitte melde dich erneut an.";
    QTest::newRow("unknown QR token") << "POST"
                                      << "/mobile/auth/qr-app"
                                      << R"({"token":"abc"})"
                                      << "" << 401 << "Der QR-Code ist ungültig oder abgelaufen.";
    // A valid session rules out the 401 of the listing rows, so the 404 comes from the address.
    QTest::newRow("unknown address") << "GET"
                                     << "/mobile/gibt-es-nicht"
                                     << ""
                                     << "admin" << 404 << "Unbekannte Adresse.";
}

void DemoServerAuthTest::refusals()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(QString, token);
    QFETCH(int, status);
    QFETCH(QString, error);
    const std::string bearer = token == "admin" ? m_adminToken : token.toStdString();
    // Anything but GET is posted. The body goes out as raw text, since one row sends something
    // that is not JSON.
    const Reply reply = method == "GET"
                            ? m_server.get(path.toStdString(), bearer)
                            : m_server.postRaw(path.toStdString(), body.toStdString(), bearer);
    QCOMPARE(reply.status, status);
    // Only the start is compared, which leaves room for a charset after the type.
    QVERIFY(reply.contentType.rfind("application/json", 0) == 0);
    COMPARE_JSON(reply.json["ok"], Json(false));
    // The expected text need only be the beginning of the message, and the whole body is printed
    // if it is not.
    QVERIFY2(QString::fromStdString(reply.error()).startsWith(error), reply.body.c_str());
}

// Three ways to write one login. Each must reach the same account, which has no second factor.
void DemoServerAuthTest::passwordSignIn_data()
{
    QTest::addColumn<QString>("login");
    QTest::newRow("e-mail address") << "jonas.weber@lindenhof.example";
    QTest::newRow("e-mail in other case") << "Jonas.Weber@LINDENHOF.example";
    QTest::newRow("user name") << "jonas";
}

void DemoServerAuthTest::passwordSignIn()
{
    QFETCH(QString, login);
    const Reply reply =
        m_server.post("/mobile/auth/login", loginBody(login.toStdString(), "demo1234"));
    QVERIFY2(reply.ok(), reply.body.c_str());
    QVERIFY(reply.data()["token"].is_string());
    // Without a second factor the field is missing altogether; it is not sent as false.
    QVERIFY(!reply.data().contains("needs_2fa"));
    COMPARE_JSON(reply.data()["user"]["name"], Json("Jonas Weber"));
    COMPARE_JSON(reply.data()["user"]["role"], Json("member"));
    // The token must also open the listing, not just be present in the answer.
    QCOMPARE(m_server.get(kListing, reply.data()["token"]).status, 200);
}

// The device name is shown on the console, one line per sign-in: cut after
// 100 characters, control characters replaced, never a sign-in refused.
void DemoServerAuthTest::deviceNameOnTheConsole_data()
{
    // The name is kept as bytes so that a row can spell out control characters and UTF-8 sequences
    // exactly.
    QTest::addColumn<QByteArray>("deviceName");
    QTest::addColumn<QString>("shown");
    const QString mark(QChar(0xFFFD));
    const QString ae(QChar(0xE4));
    QTest::newRow("plain") << QByteArray("Windows-Client") << "Windows-Client";
    // A name of nothing but blanks counts as none and gets the fallback text.
    QTest::newRow("blanks only") << QByteArray("  \t ") << "Unbekanntes Gerät";
    // Each control character becomes one mark, so the carriage return and the line feed give two.
    // A line break left in would make the rest of the name look like a second sign-in line.
    QTest::newRow("escape sequence and line break")
        << QByteArray("Laptop\x1b[2J\r\nAngemeldet: Markus Becker\x07")
        << "Laptop" + mark + "[2J" + mark + mark + "Angemeldet: Markus Becker" + mark;
    // The bytes C2 9B are one character in UTF-8, U+009B, and give one mark. The literal is split
    // because the hex escape would otherwise take in the digits 31 as well.
    QTest::newRow("C1 control") << QByteArray("Laptop\xc2\x9b") + "31m"
                                << "Laptop" + mark + "31m";
    // Each ä takes two bytes, so this name has 200 bytes but 100 characters. It stays whole only
    // if the limit counts characters.
    QTest::newRow("100 characters") << QString(ae).repeated(100).toUtf8() << ae.repeated(100);
    // The 101st character is cut and an ellipsis takes its place, so the shown text has 100
    // characters plus that sign.
    QTest::newRow("101 characters")
        << QString(ae).repeated(101).toUtf8() << ae.repeated(100) + QChar(0x2026);
    QTest::newRow("a megabyte") << QByteArray(1 << 20, 'x')
                                << QString(100, QLatin1Char('x')) + QChar(0x2026);
}

void DemoServerAuthTest::deviceNameOnTheConsole()
{
    QFETCH(QByteArray, deviceName);
    QFETCH(QString, shown);
    // The mark is taken before the request. Each row signs in as Anna, and without it the line of
    // an earlier row could match.
    const int from = m_server.mark();
    const Reply reply = m_server.post(
        "/mobile/auth/login",
        {{"email", "anna"}, {"password", "demo1234"}, {"device_name", deviceName.toStdString()}});
    QVERIFY2(reply.ok(), reply.body.c_str());
    // The pattern is anchored at both ends, so the name must stand complete on a single line. The
    // greedy group runs to the last bracket and would keep brackets within the name.
    const auto line =
        m_server.waitForLine(QStringLiteral("^Angemeldet: Anna Schmidt \\((.*)\\)$"), from);
    QVERIFY(line.hasMatch());
    QCOMPARE(line.captured(1), shown);
}

void DemoServerAuthTest::emailSecondFactor()
{
    // The mark precedes the sign-in, because the mail is printed as a result of it.
    const int from = m_server.mark();
    const Reply first = m_server.post("/mobile/auth/login", loginBody("lena", "demo1234"));
    QVERIFY2(first.ok(), first.body.c_str());
    COMPARE_JSON(first.data()["needs_2fa"], Json(true));
    COMPARE_JSON(first.data()["method"], Json("email"));
    // The password alone gives no session token, only the pending one.
    QVERIFY(!first.data().contains("token"));
    const std::string pending = first.data()["pending_token"];

    const auto firstMail = m_server.waitForLine(kMailLine, from);
    QVERIFY(firstMail.hasMatch());
    const std::string oldCode = firstMail.captured(1).toStdString();

    // A wrong code is refused and leaves the sign-in pending.
    const std::string wrong = oldCode == "000000" ? "111111" : "000000";
    const Reply refused =
        m_server.post("/mobile/auth/verify-2fa", {{"pending_token", pending}, {"code", wrong}});
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error(), std::string("Der Code ist falsch oder abgelaufen."));

    // A new code replaces the old one, under the same pending token.
    const int beforeResend = m_server.mark();
    QVERIFY(m_server.post("/mobile/auth/resend-2fa", {{"pending_token", pending}}).ok());
    // The search starts after the first mail, which would otherwise match again and give the old
    // code.
    const auto secondMail = m_server.waitForLine(kMailLine, beforeResend);
    QVERIFY(secondMail.hasMatch());
    const std::string newCode = secondMail.captured(1).toStdString();
    // The demo page shows the code now in force, which after the resend is the new one. Its text
    // is trimmed before comparing.
    QCOMPARE(QString::fromStdString(m_server.get("/demo/code?login=lena").body).trimmed(),
             QString::fromStdString(newCode));
    // Two codes can be equal by chance. The old one would then be right, and trying it would use
    // up the pending sign-in that the next step needs.
    if (newCode != oldCode)
        QVERIFY(
            !m_server
                 .post("/mobile/auth/verify-2fa", {{"pending_token", pending}, {"code", oldCode}})
                 .ok());

    // Blanks around the code are ignored, as may come with a pasted one.
    const Reply verified = m_server.post(
        "/mobile/auth/verify-2fa", {{"pending_token", pending}, {"code", " " + newCode + " "}});
    QVERIFY2(verified.ok(), verified.body.c_str());
    COMPARE_JSON(verified.data()["user"]["email"], Json("lena.fischer@lindenhof.example"));
    QCOMPARE(m_server.get(kListing, verified.data()["token"]).status, 200);
    // The pending sign-in is used up.
    QVERIFY(
        !m_server.post("/mobile/auth/verify-2fa", {{"pending_token", pending}, {"code", newCode}})
             .ok());
}

// A new code must not buy five more tries: the fifth wrong code ends the
// sign-in, however many codes were sent.
void DemoServerAuthTest::newCodeKeepsTheFailures()
{
    const std::string pending = emailSignIn();
    QVERIFY(!pending.empty());
    // A text that is not even a number counts as a wrong try. Four of them leave exactly one.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(verifyCode(pending, "falsch").error(),
                 std::string("Der Code ist falsch oder abgelaufen."));
    const int from = m_server.mark();
    // The new code is sent between the fourth and the fifth try. If it reset the count, the next
    // wrong code would get the ordinary message.
    QVERIFY(m_server.post("/mobile/auth/resend-2fa", {{"pending_token", pending}}).ok());
    const auto mail = m_server.waitForLine(kMailLine, from);
    QVERIFY(mail.hasMatch());

    QCOMPARE(verifyCode(pending, "falsch").error(),
             std::string("Zu viele falsche Codes. Bitte melde dich erneut an."));
    // Even the right code no longer helps. The answer is the one for an unknown pending token,
    // because the sign-in has ended.
    const Reply afterwards = verifyCode(pending, mail.captured(1).toStdString());
    QCOMPARE(afterwards.status, 401);
    QCOMPARE(afterwards.error(),
             std::string("Die Anmeldung ist abgelaufen. Bitte melde dich erneut an."));
}

void DemoServerAuthTest::newCodesAreLimited()
{
    // The limit belongs to the pending sign-in, not to Lena. The two tests before this one have
    // each had a code resent for her, and three more must still be allowed here.
    const std::string pending = emailSignIn();
    QVERIFY(!pending.empty());
    int from = 0;
    for (int i = 0; i < 3; ++i) {
        // The mark moves with each round, so after the loop it stands just before the third resend
        // and only the last mail is found.
        from = m_server.mark();
        QVERIFY(m_server.post("/mobile/auth/resend-2fa", {{"pending_token", pending}}).ok());
    }
    const auto lastMail = m_server.waitForLine(kMailLine, from);
    QVERIFY(lastMail.hasMatch());

    const Reply fourth = m_server.post("/mobile/auth/resend-2fa", {{"pending_token", pending}});
    // Three new codes are allowed and the fourth request gets 429. Unlike a fifth wrong code, it
    // does not end the sign-in.
    QCOMPARE(fourth.status, 429);
    QCOMPARE(fourth.error(), std::string("Es wurden schon zu viele neue Codes gesendet. Bitte gib"
                                         " den letzten Code ein oder melde dich erneut an."));
    // The sign-in goes on with the last code.
    const Reply verified = verifyCode(pending, lastMail.captured(1).toStdString());
    QVERIFY2(verified.ok(), verified.body.c_str());
}

void DemoServerAuthTest::authenticatorSecondFactor()
{
    // The secret is read from the console, where the server prints it. The character set in the
    // pattern is that of base32.
    const auto secretLine =
        m_server.waitForLine(QStringLiteral("Authenticator \\(markus\\): Secret ([A-Z2-7]+)"));
    QVERIFY(secretLine.hasMatch());
    const QString secret = secretLine.captured(1);

    const Reply first = m_server.post("/mobile/auth/login",
                                      loginBody("markus.becker@lindenhof.example", "demo1234"));
    QVERIFY2(first.ok(), first.body.c_str());
    COMPARE_JSON(first.data()["needs_2fa"], Json(true));
    COMPARE_JSON(first.data()["method"], Json("totp"));
    const std::string pending = first.data()["pending_token"];

    // No code can be sent for an authenticator app.
    QVERIFY(!m_server.post("/mobile/auth/resend-2fa", {{"pending_token", pending}}).ok());

    // The code is computed just before it is sent, since it holds only for a short time step.
    const std::string code = totpNow(secret);
    const Reply verified =
        m_server.post("/mobile/auth/verify-2fa", {{"pending_token", pending}, {"code", code}});
    QVERIFY2(verified.ok(), verified.body.c_str());
    COMPARE_JSON(verified.data()["user"]["role"], Json("admin"));

    // The same code does not open a second sign-in.
    const Reply again = m_server.post("/mobile/auth/login", loginBody("markus", "demo1234"));
    // The code may still be current at this point. It must be refused because it was used once,
    // even though this pending sign-in is new.
    const Reply replay =
        m_server.post("/mobile/auth/verify-2fa",
                      {{"pending_token", again.data()["pending_token"]}, {"code", code}});
    QVERIFY(!replay.ok());
}

void DemoServerAuthTest::qrSignInIsSingleUse()
{
    const Reply qr = m_server.get("/demo/qr?login=jonas");
    QCOMPARE(qr.status, 200);
    const QString text = QString::fromStdString(qr.body).trimmed();
    QVERIFY(text.startsWith("APP_LOGIN:"));
    // The address for QR sign-ins expects the bare token, so the prefix of the QR text is cut off.
    const std::string token = text.mid(QStringLiteral("APP_LOGIN:").size()).toStdString();

    const Reply first =
        m_server.post("/mobile/auth/qr-app", {{"token", token}, {"device_name", "Windows-Client"}});
    QVERIFY2(first.ok(), first.body.c_str());
    COMPARE_JSON(first.data()["user"]["name"], Json("Jonas Weber"));
    QCOMPARE(m_server.get(kListing, first.data()["token"]).status, 200);

    // The request is the same as the first one, so only the earlier use can explain the refusal.
    const Reply second =
        m_server.post("/mobile/auth/qr-app", {{"token", token}, {"device_name", "Windows-Client"}});
    QCOMPARE(second.status, 401);
    QVERIFY(!second.ok());

    // The text printed at start signs in the first administrator.
    const auto printed =
        m_server.waitForLine(QStringLiteral("QR-Anmeldung .*: APP_LOGIN:([0-9a-f]+)$"));
    QVERIFY(printed.hasMatch());
    // No device name is sent here, which shows that a sign-in works without one.
    const Reply atStart =
        m_server.post("/mobile/auth/qr-app", {{"token", printed.captured(1).toStdString()}});
    QVERIFY2(atStart.ok(), atStart.body.c_str());
    COMPARE_JSON(atStart.data()["user"]["role"], Json("admin"));
}

void DemoServerAuthTest::signOutEndsTheSession()
{
    // Petra gets a session of her own to end, so the admin token shared by the tests stays usable.
    const std::string token = m_server.signIn("petra");
    QCOMPARE(m_server.get(kListing, token).status, 200);
    QVERIFY(m_server.del("/mobile/auth/logout", token).ok());
    const Reply after = m_server.get(kListing, token);
    QCOMPARE(after.status, 401);
    QCOMPARE(after.error(), std::string("Sitzung abgelaufen. Bitte melde dich erneut an."));
    // Signing out again is harmless.
    QVERIFY(m_server.del("/mobile/auth/logout", token).ok());
    // Signing out ends one session only. The admin's, open since initTestCase, must still work.
    QCOMPARE(m_server.get(kListing, m_adminToken).status, 200);
}

// The tests need an event loop for the server process and the sockets but no window, so they run
// without a display.
QTEST_GUILESS_MAIN(DemoServerAuthTest)
#include "demo_server_auth_test.moc"
