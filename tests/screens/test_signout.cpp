// Signing out of the main screen: it never depends on the server, and when
// the stored sign-in cannot be removed nothing is half done.

#include "documents_test_util.h"
#include "scripted_server.h"

#include "api/api_client.h"

#include <QSignalSpy>
#include <QTest>

using namespace aktenhort;
using namespace aktenhort::test;

class SignOutTest : public QObject {
    Q_OBJECT

private:
    static bool keyringReachable()
    {
        return !qEnvironmentVariableIsSet("AKTENHORT_TEST_NO_KEYRING");
    }

private slots:
    void signOut_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("server answers") << true;
        QTest::newRow("server unreachable") << false;
    }

    void signOut()
    {
        if (!keyringReachable())
            QSKIP("needs the keyring");
        QFETCH(bool, reachable);
        ScriptedServer server;
        server.enqueueOk(listingJson({}, {}));
        server.enqueueOk();
        Screen screen;
        const QString address = reachable ? server.baseUrl() : closedPortAddress();
        awaitTask(screen.store().saveSession(address, QStringLiteral("tok-1"), QStringLiteral("{}")));
        screen.open(address);
        QVERIFY(screen.settle());
        QSignalSpy signedOut(screen.state.get(), &DocumentsScreenState::signedOut);

        screen.state->logout();
        QVERIFY(signedOut.wait(kWait));
        QCOMPARE(awaitTask(screen.store().loadSession()), std::nullopt);
        QVERIFY(screen.port.notices.isEmpty());
        if (reachable) {
            QVERIFY(server.waitForRequests(2, kWait));
            const auto &request = server.requests().last();
            QCOMPARE(request.method, QByteArray("DELETE"));
            QCOMPARE(request.target, QByteArray("/mobile/auth/logout"));
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
        }
    }

    // After the server refused the token: the stored sign-in goes, the
    // server is not told again, and the sign-in screen is asked for with
    // this server's address.
    void signInAgain()
    {
        if (!keyringReachable())
            QSKIP("needs the keyring");
        ScriptedServer server;
        server.enqueueError(QStringLiteral("Nicht angemeldet."), 401);
        Screen screen;
        awaitTask(
            screen.store().saveSession(server.baseUrl(), QStringLiteral("tok-1"), QStringLiteral("{}")));
        screen.open(server.baseUrl());
        QVERIFY(screen.settle());
        QVERIFY(screen.state->signInExpired());
        QVERIFY(screen.state->offline());
        QSignalSpy requested(screen.state.get(), &DocumentsScreenState::signInRequested);

        screen.state->signInAgain();
        QVERIFY(requested.wait(kWait));
        QCOMPARE(requested.first().first().toString(), server.baseUrl());
        QCOMPARE(awaitTask(screen.store().loadSession()), std::nullopt);
        QTest::qWait(200);
        QCOMPARE(server.requests().size(), 1);
    }

    // Run only as documents_signout_no_keyring. The stored sign-in cannot be
    // removed: the screen stays, keeps working with its token, the server
    // is not told, and a second "Abmelden" tries the whole sign-out again.
    void signOutWithoutKeyring()
    {
        if (keyringReachable())
            QSKIP("needs an unreachable keyring (ctest runs it as documents_signout_no_keyring)");
        ScriptedServer server;
        server.enqueueOk(listingJson({}, {}));
        Screen screen;
        screen.open(server.baseUrl());
        QVERIFY(screen.settle());
        QSignalSpy signedOut(screen.state.get(), &DocumentsScreenState::signedOut);

        for (int attempt = 1; attempt <= 2; ++attempt) {
            screen.state->logout();
            QVERIFY(QTest::qWaitFor([&] { return screen.port.notices.size() == attempt; }, kWait));
            QVERIFY2(screen.port.notices.last().startsWith(
                         QStringLiteral("Abmelden fehlgeschlagen: Der Schlüsselbund")),
                     qPrintable(screen.port.notices.last()));
            QCOMPARE(signedOut.count(), 0);
            QCOMPARE(screen.state->session()->api()->token(),
                     std::optional<QString>(QStringLiteral("tok-1")));
        }
        server.enqueueOk(listingJson({}, {}));
        screen.state->refresh();
        QVERIFY(screen.settle());
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().last().target,
                 QByteArray("/mobile/dokumente?limit=200&offset=0"));
        QCOMPARE(server.requests().last().header("Authorization"), QByteArray("Bearer tok-1"));
    }
};

QTEST_GUILESS_MAIN(SignOutTest)
#include "test_signout.moc"
