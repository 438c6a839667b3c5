// The sign-in, start-up and sign-out flows, headless: state objects against
// the scripted server, the real LocalStore (keyring of the test session) and
// a scripted UI port.

#include "scripted_server.h"
#include "scripted_ui_port.h"

#include "storage/local_store.h"
#include "api/api_client.h"
#include "session/signed_in_session.h"
#include "screens/login/login_screen.h"
#include "screens/startup_gate.h"
#include "app/qml_ui_port.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

using namespace aktenhort;
using aktenhort::test::closedPortAddress;
using aktenhort::test::ScriptedServer;
using aktenhort::test::ScriptedUiPort;

namespace {

// Upper limit in milliseconds for waiting on a condition. The wait ends as soon as the condition
// holds, so the full 15 seconds pass only when a test is about to fail.
constexpr int kWait = 15000;

// Reads the sign-in back through a LocalStore of its own, so the checks see what reached storage
// and not what the screen remembers. waitFor runs an event loop until the coroutine ends;
// std::nullopt means that nothing is stored.
std::optional<Session> storedSession()
{
    LocalStore store;
    return QCoro::waitFor(store.loadSession());
}

// Builds the body a password sign-in is expected to send. The tests compare it with the recorded
// request byte for byte, so a renamed, added or reordered field on the client's side fails them.
QByteArray loginBody(const char *login, const char *password)
{
    Json body = Json::object();
    body["email"] = login;
    body["password"] = password;
    body["device_name"] = "Windows-Client";
    return QByteArray::fromStdString(body.dump());
}

// A second-factor request that names no method; twoFactor_data expects it to be read as "email".
const QString kTwoFactorEmail = QStringLiteral(R"({"needs_2fa":true,"pending_token":"pend-1"})");

} // namespace

// Tests follow one pattern: queue the server's answer, fill the fields, start an action, let the
// event loop run until the screen is idle, then compare the screen, the recorded requests, the
// signal and the keyring. Functions ending in _data supply the rows for the test of the same name.
// Qt Test calls them before init(), so they cannot use the server or the state.
class LoginFlowTest : public QObject {
    Q_OBJECT

private:
    // The four objects build on one another: the state gets the server's address and a pointer to
    // the port, and the spy watches the state. cleanup() releases them from the last to the first.
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<ScriptedUiPort> port;
    std::unique_ptr<LoginScreenState> state;
    // Counts the signedIn signals of the current state. It is replaced together with the state, so
    // its count starts again at 0.
    std::unique_ptr<QSignalSpy> signedIn;

    // Builds a new screen and spy on the existing server and port. init() uses it for the first
    // screen, and localDataBelongsToOneAccount() calls it again to sign in a second time. The
    // fixture keeps ownership of the port; the state is given a plain pointer.
    void makeState()
    {
        state = std::make_unique<LoginScreenState>();
        state->setUiPort(port.get());
        state->setServerText(server->baseUrl());
        signedIn = std::make_unique<QSignalSpy>(state.get(), &LoginScreenState::signedIn);
    }

    // Runs the event loop until the screen is no longer busy and returns false on timeout. It
    // returns at once if the screen is idle, so it is of use only after an action that raises busy
    // before it returns, as passwordSignIn() checks for login().
    bool settle() { return QTest::qWaitFor([&] { return !state->busy(); }, kWait); }

    // Password sign-in answered with a second-factor request.
    void enterTwoFactorStep(const QByteArray &answer)
    {
        // The answer is queued before login(), so that the server has it ready when the request
        // comes in.
        server->enqueueOk(answer);
        state->setLoginText(QStringLiteral("anna"));
        state->setPasswordText(QStringLiteral("geheim"));
        state->login();
        QVERIFY(settle());
        // If the step was not reached, the failure message shows the screen's own error, which
        // tells a refused sign-in from an answer that was misread.
        QVERIFY2(state->twoFactorStep(), qPrintable(state->error()));
    }

    // Checks that one successful sign-in left the same address and token everywhere: in the
    // announced session, in its API client and in the keyring. The count must be exactly 1, so a
    // refused attempt earlier in the test may not have announced anything either.
    void verifySignedIn(const QString &token)
    {
        QCOMPARE(signedIn->count(), 1);
        // The spy keeps the signal's arguments as QVariants. value() yields a null pointer if the
        // type does not fit, which the next check catches before the pointer is used.
        const auto *session = signedIn->at(0).at(0).value<SignedInSession *>();
        QVERIFY(session);
        QCOMPARE(session->baseUrl(), server->baseUrl());
        QCOMPARE(session->api()->token(), std::optional<QString>(token));
        // The stored address is the derived one and not the typed text: with the field set to "
        // %1// " the keyring must still hold the plain base address.
        QCOMPARE(storedSession(), std::optional<Session>(Session{server->baseUrl(), token}));
        QVERIFY(!state->hasError());
        QVERIFY(!state->busy());
    }

private slots:
    void init()
    {
        // The keyring outlives the test objects, so a session left by an earlier test would break
        // the checks that nothing is stored. The run without a keyring skips this, as there is
        // none to reach.
        if (!qEnvironmentVariableIsSet("AKTENHORT_TEST_NO_KEYRING"))
            QCoro::waitFor(LocalStore().clearSession());
        // Server and port have to exist before makeState(), which reads the address of the one and
        // the pointer of the other.
        server = std::make_unique<ScriptedServer>();
        port = std::make_unique<ScriptedUiPort>();
        makeState();
    }

    // Some tests have already reset the state or the spy themselves; resetting an empty unique_ptr
    // does nothing, so this can run after all of them.
    void cleanup()
    {
        signedIn.reset();
        state.reset();
        port.reset();
        server.reset();
    }

    void startsWithDefaults()
    {
        // A separate object is needed because makeState() has already replaced the default address
        // in the fixture's state.
        LoginScreenState fresh;
        QCOMPARE(fresh.serverText(), QStringLiteral("https://quendix.example"));
        QVERIFY(fresh.loginText().isEmpty() && fresh.passwordText().isEmpty());
        QVERIFY(!fresh.busy() && !fresh.hasError() && !fresh.twoFactorStep());
    }

    void serverAddress_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("address");
        QTest::newRow("as typed") << "https://a.example" << "https://a.example";
        QTest::newRow("blanks and two slashes") << "  https://a.example// \t" << "https://a.example";
        // Slashes are cut from the end alone: "x//y/" becomes "x//y", and the double slash inside
        // the path stays.
        QTest::newRow("path keeps inner slashes") << "https://a.example/x//y/" << "https://a.example/x//y";
        QTest::newRow("no scheme is not added") << "a.example/" << "a.example";
        // Trimming leaves "///" and cutting the slashes leaves nothing, so the result is an empty
        // address and not a single slash.
        QTest::newRow("only slashes") << " /// " << "";
    }

    void serverAddress()
    {
        QFETCH(QString, field);
        QFETCH(QString, address);
        QCOMPARE(LoginScreenState::deriveServerAddress(field), address);
    }

    // http:// to another computer is warned about (and still used).
    void addressWarning_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("warned");
        // The warning needs two things: the scheme http, in capitals or not, and a host that is
        // not this computer. Blanks and a closing slash around the address do not prevent it.
        QTest::newRow("http, other host") << " http://tresor.example:8080/ " << true;
        QTest::newRow("HTTP in capitals") << "HTTP://192.168.1.5" << true;
        QTest::newRow("https") << "https://tresor.example" << false;
        QTest::newRow("localhost") << "http://localhost:8765" << false;
        QTest::newRow("127.0.0.1") << "http://127.0.0.1:8765" << false;
        QTest::newRow("127.4.5.6") << "http://127.4.5.6" << false;
        QTest::newRow("::1") << "http://[::1]:8765" << false;
        // This is a host name and not an address, so comparing only the first characters with
        // "127." would wrongly suppress the warning.
        QTest::newRow("name starting with 127") << "http://127.example" << true;
        // Without a scheme there is nothing to warn about: unusableServer() shows that such an
        // address ends in an error with no request sent.
        QTest::newRow("no scheme") << "tresor.example" << false;
    }

    void addressWarning()
    {
        QFETCH(QString, field);
        QFETCH(bool, warned);
        // An empty string stands for "no warning". Otherwise the full German text is compared, so
        // changing the wording means changing it here too.
        QCOMPARE(LoginScreenState::addressWarningFor(field),
                 warned ? QStringLiteral("Unverschlüsselte Verbindung: Passwort und Dokumente "
                                         "gehen im Klartext über das Netz.")
                        : QString());
    }

    void passwordSignIn_data()
    {
        QTest::addColumn<QString>("serverDecoration");  // %1 is the server's address
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("plain") << "%1" << "anna@example.org" << "geheim"
                               << loginBody("anna@example.org", "geheim");
        // The address loses its blanks and slashes and the login "  anna \n" is sent as "anna",
        // but the password " ge heim " goes out with every blank, because blanks may belong to it.
        QTest::newRow("blanks: login trimmed, password kept")
            << "  %1// " << "  anna \n" << " ge heim " << loginBody("anna", " ge heim ");
        // The client does not hold back empty fields. The request is sent and the server decides.
        QTest::newRow("empty values are sent") << "%1" << "" << "" << loginBody("", "");
    }

    void passwordSignIn()
    {
        QFETCH(QString, serverDecoration);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QByteArray, body);
        server->enqueueOk(R"({"token":"tok-1","user":{"name":"Anna"}})");
        // The address is known only once the server runs, so the row carries a pattern and %1 is
        // filled in here.
        state->setServerText(serverDecoration.arg(server->baseUrl()));
        state->setLoginText(login);
        state->setPasswordText(password);

        state->login();
        // busy must already be true when login() returns. Otherwise settle() would return at once
        // and the checks below would run before the answer.
        QVERIFY(state->busy());
        QVERIFY(settle());

        QCOMPARE(server->requests().size(), 1);
        const auto &request = server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/mobile/auth/login"));
        QCOMPARE(request.body, body);
        verifySignedIn(QStringLiteral("tok-1"));
    }

    // The listings kept offline belong to the account that fetched them: a
    // sign-in as anyone else, or to another server, first removes them.
    void localDataBelongsToOneAccount_data()
    {
        QTest::addColumn<bool>("otherServer");
        QTest::addColumn<QString>("secondLogin");
        QTest::addColumn<QByteArray>("secondAnswer");
        QTest::addColumn<bool>("kept");
        const QByteArray sameId = R"({"token":"tok-2","user":{"id":7,"email":"b@x.org"}})";
        QTest::newRow("same account again") << false << "anna" << sameId << true;
        QTest::newRow("another account")
            << false << "anna" << QByteArray(R"({"token":"tok-2","user":{"id":8}})") << false;
        // An id identifies an account only together with its server, so id 7 elsewhere counts as
        // somebody else.
        QTest::newRow("same id on another server") << true << "anna" << sameId << false;
        // With no id in the answer the account cannot be recognised. The same login text is not
        // enough, and the listings are removed.
        QTest::newRow("no id, same login")
            << false << "anna" << QByteArray(R"({"token":"tok-2"})") << false;
    }

    void localDataBelongsToOneAccount()
    {
        QFETCH(bool, otherServer);
        QFETCH(QString, secondLogin);
        QFETCH(QByteArray, secondAnswer);
        QFETCH(bool, kept);

        // The first sign-in ties the local data to id 7 on this server. It has to come before the
        // listing is written, as the listing must belong to that account.
        server->enqueueOk(R"({"token":"tok-1","user":{"id":7,"email":"a@x.org"}})");
        state->setLoginText(QStringLiteral("anna"));
        state->login();
        QVERIFY(settle());
        QCOMPARE(signedIn->count(), 1);
        SafeFolder folder;
        folder.id = 4;
        folder.name = QStringLiteral("Verträge");
        LocalStore store;
        // Stores one folder as the root listing (std::nullopt is the root). One entry is enough to
        // tell a kept listing from a removed one, since the final check only asks whether it is
        // empty.
        QCoro::waitFor(store.cacheFolderContents(std::nullopt, {folder}, {}));

        ScriptedServer other;
        ScriptedServer &second = otherServer ? other : *server;
        second.enqueueOk(secondAnswer);
        // The second sign-in uses a new screen, so it can recognise the account only from what is
        // stored. The new spy starts at 0, which is why the count below is 1 again.
        makeState();
        state->setServerText(second.baseUrl());
        state->setLoginText(secondLogin);
        state->login();
        QVERIFY(settle());
        QCOMPARE(signedIn->count(), 1);
        const CachedListing cached = QCoro::waitFor(store.loadCachedFolderContents(std::nullopt));
        // For id 8, kept is false, so the listing must be empty; for id 7 on the same server it
        // must still hold the folder.
        QCOMPARE(cached.isEmpty(), !kept);
    }

    void refusedSignInKeepsStepAndFields()
    {
        server->enqueueError(QStringLiteral("E-Mail oder Passwort ist falsch."), 401);
        state->setLoginText(QStringLiteral("anna"));
        state->setPasswordText(QStringLiteral("falsch"));
        state->login();
        QVERIFY(settle());

        // The server's own message is shown unchanged. The fields keep their text, so the user can
        // correct one of them and try again.
        QCOMPARE(state->error(), QStringLiteral("E-Mail oder Passwort ist falsch."));
        QVERIFY(!state->twoFactorStep());
        QCOMPARE(state->loginText(), QStringLiteral("anna"));
        QCOMPARE(state->passwordText(), QStringLiteral("falsch"));
        QCOMPARE(signedIn->count(), 0);
        QCOMPARE(storedSession(), std::nullopt);

        // The next attempt clears the box as it starts.
        server->enqueueOk(R"({"token":"tok-2"})");
        state->login();
        // Checked before settle(): the event loop has not run since login(), so login() itself
        // must have cleared the error and not the answer.
        QVERIFY(!state->hasError());
        QVERIFY(settle());
        verifySignedIn(QStringLiteral("tok-2"));
    }

    void unusableResults_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");
        // Two wordings are told apart here: a required field that is absent "fehlt oder ist kein
        // Text", while one that is present with another type "ist kein Text".
        const QString missing = QStringLiteral("Ungültige Serverdaten: \"%1\" fehlt oder ist kein Text.");
        const QString notText = QStringLiteral("Ungültige Serverdaten: \"%1\" ist kein Text.");
        // Only the JSON value true asks for a second factor. Text or a number is passed over even
        // with a pending token beside it, and the answer is then read as a plain sign-in, which
        // lacks "token".
        QTest::newRow("needs_2fa as text is no request")
            << QByteArray(R"({"needs_2fa":"true","pending_token":"p"})") << missing.arg("token");
        QTest::newRow("needs_2fa as 1 is no request")
            << QByteArray(R"({"needs_2fa":1,"pending_token":"p"})") << missing.arg("token");
        QTest::newRow("no pending token") << QByteArray(R"({"needs_2fa":true})")
                                          << missing.arg("pending_token");
        QTest::newRow("pending token not text")
            << QByteArray(R"({"needs_2fa":true,"pending_token":7})") << notText.arg("pending_token");
        // A method of the wrong type is refused, unlike an absent or null one, which
        // twoFactor_data expects to mean e-mail.
        QTest::newRow("method not text")
            << QByteArray(R"({"needs_2fa":true,"pending_token":"p","method":2})") << notText.arg("method");
        QTest::newRow("no token") << QByteArray(R"({"user":{}})") << missing.arg("token");
        QTest::newRow("token not text") << QByteArray(R"({"token":5})") << notText.arg("token");
    }

    void unusableResults()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        server->enqueueOk(data);
        // The fields stay empty, as the sign-in is sent anyway and only the answer matters here.
        state->login();
        QVERIFY(settle());
        QCOMPARE(state->error(), error);
        QVERIFY(!state->twoFactorStep());
        QCOMPARE(signedIn->count(), 0);
        QCOMPARE(storedSession(), std::nullopt);
    }

    void unusableServer_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("nothing listening") << closedPortAddress();
        // The port is not known yet while the rows are made, so %1 is left for the test to fill
        // in.
        QTest::newRow("no scheme") << QStringLiteral("127.0.0.1:%1");
        QTest::newRow("empty") << QString();
    }

    void unusableServer()
    {
        QFETCH(QString, address);
        // Only the row without a scheme has a placeholder. QString::arg() on the others would
        // change nothing and log a warning about a missing marker.
        if (address.contains(u'%'))
            address = address.arg(server->port());
        state->setServerText(address);
        state->login();
        QVERIFY(settle());
        QVERIFY(state->hasError());
        QVERIFY2(!state->error().trimmed().isEmpty(), qPrintable(state->error()));
        QCOMPARE(server->requests().size(), 0);
        QCOMPARE(signedIn->count(), 0);
    }

    void twoFactor_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("method");
        QTest::newRow("no method means e-mail") << kTwoFactorEmail.toUtf8() << "email";
        QTest::newRow("null method means e-mail")
            << QByteArray(R"({"needs_2fa":true,"pending_token":"pend-1","method":null})") << "email";
        QTest::newRow("authenticator")
            << QByteArray(R"({"needs_2fa":true,"pending_token":"pend-1","method":"totp"})") << "totp";
    }

    void twoFactor()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, method);
        enterTwoFactorStep(answer);
        QCOMPARE(state->twoFaMethod(), std::optional<QString>(method));
        QCOMPARE(state->pendingToken(), std::optional<QString>(QStringLiteral("pend-1")));
        // A correct password alone must not announce a sign-in while the second factor is open.
        QCOMPARE(signedIn->count(), 0);

        server->enqueueOk(R"({"token":"tok-2fa"})");
        // The blanks around the code are dropped, as the body below has "123456"; the password, by
        // contrast, is sent untouched.
        state->setCodeText(QStringLiteral(" 123456 "));
        state->verifyCode();
        QVERIFY(settle());

        // Request 0 is the password sign-in and request 1 the code, which has to carry the pending
        // token from the first answer.
        QCOMPARE(server->requests().size(), 2);
        QCOMPARE(server->requests().at(1).target, QByteArray("/mobile/auth/verify-2fa"));
        QCOMPARE(server->requests().at(1).body,
                 QByteArray(R"({"pending_token":"pend-1","code":"123456"})"));
        verifySignedIn(QStringLiteral("tok-2fa"));
    }

    void wrongCodeThenRightCode()
    {
        enterTwoFactorStep(kTwoFactorEmail.toUtf8());
        server->enqueueError(QStringLiteral("Der Code ist ungültig."));
        state->setCodeText(QStringLiteral("000000"));
        state->verifyCode();
        QVERIFY(settle());
        QCOMPARE(state->error(), QStringLiteral("Der Code ist ungültig."));
        // A wrong code does not end the step. The same pending token "pend-1" is sent again with
        // the next code, so no new password sign-in is needed.
        QVERIFY(state->twoFactorStep());
        QCOMPARE(state->codeText(), QStringLiteral("000000"));

        server->enqueueOk(R"({"token":"tok-3"})");
        state->setCodeText(QStringLiteral("654321"));
        state->verifyCode();
        QVERIFY(!state->hasError());
        QVERIFY(settle());
        // Request 0 was the password, 1 the wrong code and 2 the right one.
        QCOMPARE(server->requests().at(2).body,
                 QByteArray(R"({"pending_token":"pend-1","code":"654321"})"));
        verifySignedIn(QStringLiteral("tok-3"));
    }

    void resendCode_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("notice");
        QTest::newRow("sent") << true << "Neuer Code gesendet.";
        // The text serves twice: it is the error the server sends with status 429 and the notice
        // the user is expected to see.
        QTest::newRow("refused") << false << "Bitte warte einen Moment.";
    }

    void resendCode()
    {
        QFETCH(bool, succeeds);
        QFETCH(QString, notice);
        enterTwoFactorStep(kTwoFactorEmail.toUtf8());
        // A wrong code first puts an error on the screen, so that the test can show that asking
        // for a new code leaves it there.
        server->enqueueError(QStringLiteral("Der Code ist ungültig."));
        state->verifyCode();
        QVERIFY(settle());

        if (succeeds)
            server->enqueueOk();
        else
            server->enqueueError(notice, 429);
        // Created after the earlier actions have settled, so it counts only what resendCode()
        // causes.
        QSignalSpy busyChanges(state.get(), &LoginScreenState::busyChanged);
        state->resendCode();
        // settle() would be no help here: resending does not raise busy, so it would return before
        // the answer. The notice is the sign that the request has ended, whether it was sent or
        // refused.
        QVERIFY(QTest::qWaitFor([&] { return !port->notices.isEmpty(); }, kWait));

        QCOMPARE(port->notices, QStringList{notice});
        QCOMPARE(server->requests().last().target, QByteArray("/mobile/auth/resend-2fa"));
        QCOMPARE(server->requests().last().body, QByteArray(R"({"pending_token":"pend-1"})"));
        QCOMPARE(busyChanges.count(), 0);
        QCOMPARE(state->error(), QStringLiteral("Der Code ist ungültig."));
        QCOMPARE(state->pendingToken(), std::optional<QString>(QStringLiteral("pend-1")));
    }

    void backKeepsErrorAndEmptiesCode()
    {
        // The extra slash shows that the field keeps the text as typed: after back() it must still
        // be there, although requests use the address without it.
        state->setServerText(server->baseUrl() + QStringLiteral("/"));
        enterTwoFactorStep(kTwoFactorEmail.toUtf8());
        server->enqueueError(QStringLiteral("Der Code ist abgelaufen."));
        state->setCodeText(QStringLiteral("111111"));
        state->verifyCode();
        QVERIFY(settle());

        // Going back drops what belongs to the second step, the method and the code, but keeps the
        // error, so that the user can read why the code was refused.
        state->back();
        QVERIFY(!state->twoFactorStep());
        QCOMPARE(state->twoFaMethod(), std::nullopt);
        QCOMPARE(state->codeText(), QString());
        QCOMPARE(state->error(), QStringLiteral("Der Code ist abgelaufen."));
        QCOMPARE(state->serverText(), server->baseUrl() + QStringLiteral("/"));
        QCOMPARE(state->loginText(), QStringLiteral("anna"));
        QCOMPARE(state->passwordText(), QStringLiteral("geheim"));

        // A fresh password sign-in with the unchanged fields.
        server->enqueueOk(kTwoFactorEmail.toUtf8());
        state->login();
        QVERIFY(!state->hasError());
        QVERIFY(settle());
        QVERIFY(state->twoFactorStep());
        // A new second-factor step starts with an empty code field; the expired "111111" must not
        // come back.
        QCOMPARE(state->codeText(), QString());
        QCOMPARE(server->requests().last().body, loginBody("anna", "geheim"));
    }

    void qrSignIn_data()
    {
        QTest::addColumn<QString>("pasted");
        // Both rows must send the same body, so the prefix "APP_LOGIN:" is removed if present and
        // not required.
        QTest::newRow("with prefix") << "APP_LOGIN:qr-token-9";
        QTest::newRow("without prefix") << "qr-token-9";
    }

    void qrSignIn()
    {
        QFETCH(QString, pasted);
        server->enqueueOk(R"({"token":"tok-qr"})");
        port->qrAnswers = {pasted};
        state->pasteQr();
        QVERIFY(settle());

        QCOMPARE(port->qrDialogs, 1);
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests().first().target, QByteArray("/mobile/auth/qr-app"));
        QCOMPARE(server->requests().first().body,
                 QByteArray(R"({"token":"qr-token-9","device_name":"Windows-Client"})"));
        QVERIFY(!state->twoFactorStep());
        verifySignedIn(QStringLiteral("tok-qr"));
    }

    void qrCancelledOrBlankSendsNothing_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        // No value stands for a closed dialog, the empty string for one confirmed without text.
        // Neither may send a request.
        QTest::newRow("cancelled") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString());
    }

    void qrCancelledOrBlankSendsNothing()
    {
        QFETCH(std::optional<QString>, answer);
        // A refused sign-in leaves an error and one recorded request. The checks below then show
        // that neither changes, which an empty screen could not prove.
        server->enqueueError(QStringLiteral("Gesperrt."));
        state->login();
        QVERIFY(settle());
        QSignalSpy busyChanges(state.get(), &LoginScreenState::busyChanged);
        QSignalSpy errorChanges(state.get(), &LoginScreenState::errorChanged);

        port->qrAnswers = {answer};
        state->pasteQr();
        QCOMPARE(port->qrDialogs, 1);
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(busyChanges.count(), 0);
        QCOMPARE(errorChanges.count(), 0);
        QCOMPARE(state->error(), QStringLiteral("Gesperrt."));
    }

    // The QML port: the dialog's answer reaches the flow trimmed, blank
    // counts as nothing, and a port that goes away cancels what it was asked.
    void qmlPortAnswers_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("requests");
        QTest::newRow("text") << QVariant(QStringLiteral(" \nAPP_LOGIN:qr-token-9\n ")) << 1;
        QTest::newRow("blank") << QVariant(QStringLiteral("  \t")) << 0;
        // A nullptr in a QVariant is how QML's null arrives in C++, and an invalid QVariant is its
        // undefined. Both have to count as no answer.
        QTest::newRow("null") << QVariant::fromValue(nullptr) << 0;
        QTest::newRow("undefined") << QVariant() << 0;
    }

    void qmlPortAnswers()
    {
        QFETCH(QVariant, answer);
        QFETCH(int, requests);
        QmlUiPort qmlPort;
        state->setUiPort(&qmlPort);
        QSignalSpy asked(&qmlPort, &QmlUiPort::qrDialogRequested);
        server->enqueueOk(R"({"token":"tok-qr"})");

        state->pasteQr();
        QCOMPARE(asked.count(), 1);
        // While the dialog is open the screen is not busy; work starts only with an answer.
        QVERIFY(!state->busy());
        const int id = asked.at(0).at(0).toInt();
        // An answer is matched by its request id, so one for an unknown id must not wake the
        // waiting flow.
        qmlPort.answer(id + 1, QStringLiteral("other request"));
        QVERIFY(!state->busy());
        qmlPort.answer(id, answer);
        // The first answer has used up the request, so the second one finds nothing to resume. Had
        // it counted, the blank, null and undefined rows would send a request.
        qmlPort.answer(id, QStringLiteral("answered twice"));
        QCOMPARE(qmlPort.pendingRequests(), 0);
        QVERIFY(settle());
        QCOMPARE(server->requests().size(), requests);
        if (requests)
            QCOMPARE(server->requests().first().body,
                     QByteArray(R"({"token":"qr-token-9","device_name":"Windows-Client"})"));
    }

    void qmlPortGoneWhileAsking()
    {
        auto qmlPort = std::make_unique<QmlUiPort>();
        state->setUiPort(qmlPort.get());
        state->pasteQr();
        QCOMPARE(qmlPort->pendingRequests(), 1);
        // Destroying the port ends the open question as if it had been cancelled, and the state's
        // pointer to it must read as null afterwards and not dangle.
        qmlPort.reset();
        QVERIFY(!state->busy());
        QCOMPARE(state->uiPort(), nullptr);

        // The screen going away while its dialog is open ends the same way.
        qmlPort = std::make_unique<QmlUiPort>();
        state->setUiPort(qmlPort.get());
        state->pasteQr();
        // Here the order is reversed: the state goes first while the port still holds its request,
        // and the port must then be destroyed without resuming a flow whose screen is gone.
        state.reset();
        qmlPort.reset();
        QCOMPARE(server->requests().size(), 0);
    }

    void resultsAfterScreenIsGoneAreDropped_data()
    {
        QTest::addColumn<bool>("twoFactor");
        QTest::newRow("password") << false;
        QTest::newRow("code") << true;
    }

    void resultsAfterScreenIsGoneAreDropped()
    {
        QFETCH(bool, twoFactor);
        if (twoFactor)
            enterTwoFactorStep(kTwoFactorEmail.toUtf8());
        // 1 after the second-factor step and 0 otherwise, so the wait below is for the late
        // request and not for the earlier one.
        const int before = server->requests().size();
        int announced = 0;
        // A counter of its own is used because the spy is dropped along with the state. The test
        // object is the context, and the connection ends when the state is destroyed.
        connect(state.get(), &LoginScreenState::signedIn, this, [&] { ++announced; });
        server->enqueueOk(R"({"token":"tok-late"})");
        if (twoFactor)
            state->verifyCode();
        else
            state->login();
        // The screen goes away right after the call, before the event loop has run. The request
        // still reaches the server, so the flow goes on by itself and must notice that its screen
        // is gone before storing or announcing the token.
        state.reset();
        signedIn.reset();

        QVERIFY(server->waitForRequests(before + 1, kWait));
        // Give the answer time to arrive and the flow to resume and finish.
        QTest::qWait(300);
        QCOMPARE(announced, 0);
        QCOMPARE(storedSession(), std::nullopt);
    }

    // Run only as test_login_flow_no_keyring (no session bus).
    void signInWithoutKeyring()
    {
        if (!qEnvironmentVariableIsSet("AKTENHORT_TEST_NO_KEYRING"))
            QSKIP("needs an unreachable keyring (ctest runs it as test_login_flow_no_keyring)");
        server->enqueueOk(R"({"token":"tok-1"})");
        state->login();
        QVERIFY(settle());
        // The server accepted the sign-in, but the token could not be stored. The user gets an
        // error naming the keyring ("Schlüsselbund") and no session is announced.
        QVERIFY2(state->error().contains(QStringLiteral("Schlüsselbund")), qPrintable(state->error()));
        QCOMPARE(signedIn->count(), 0);
        QVERIFY(!state->twoFactorStep());
    }

    void startupGate_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("nothing stored") << false;
        QTest::newRow("stored sign-in") << true;
    }

    void startupGate()
    {
        QFETCH(bool, stored);
        // The gate gets no call to load; it starts by itself once created, so the session has to
        // be in the store before that.
        if (stored)
            QCoro::waitFor(LocalStore().saveSession(QStringLiteral("https://b.example"),
                                                    QStringLiteral("tok-stored"),
                                                    jsonText(Json{{"token", "tok-stored"}})));
        StartupGateState gate;
        QVERIFY(QTest::qWaitFor([&] { return gate.loaded(); }, kWait));
        QCOMPARE(gate.signedIn(), stored);
        // signedIn() and session() have to agree: a session exists exactly when one was stored.
        QCOMPARE(gate.session() != nullptr, stored);
        if (stored) {
            QCOMPARE(gate.session()->baseUrl(), QStringLiteral("https://b.example"));
            QCOMPARE(gate.session()->api()->token(), std::optional<QString>(QStringLiteral("tok-stored")));
        }
    }

    void startupGateWithUnreadableStore()
    {
        // A data folder that cannot be made: the preferences fail to open.
        QTemporaryDir dir;
        // An ordinary file takes the place of the data folder. No folder can be created below a
        // file, whatever rights the user has, so opening the store fails reliably.
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", blocker.fileName().toLocal8Bit());
        // A failing QVERIFY returns from the function early. The guard restores the variable even
        // then, so later tests find their data folder again.
        auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", previous); });

        StartupGateState gate;
        QVERIFY(QTest::qWaitFor([&] { return gate.loaded(); }, kWait));
        // A store that cannot be opened must still let the gate finish loading, and it counts as
        // signed out. Otherwise the start would wait for ever.
        QVERIFY(!gate.signedIn());
    }
};

QTEST_GUILESS_MAIN(LoginFlowTest)
#include "test_login_flow.moc"
