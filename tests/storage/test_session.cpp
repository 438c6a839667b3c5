// The stored sign-in against the real keyring (the test runner provides an
// unlocked one) and the real preference database.
#include "store_test_util.h"

#include <QCoreApplication>
#include <QtTest>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

const QString kServer = QStringLiteral("https://safe.example.org");
// Characters that change under Base64, hex and percent encoding.
const QString kToken = QStringLiteral("tk_Zq81+/9=&?Äx-Geheimnis-4711");

// The token also sits inside the user information here, as in a server's answer, so a store that
// wrote this text unchanged would leave the token in the database.
Json signInResult(const QString &token)
{
    return Json{{"id", 12},
                {"token", token.toStdString()},
                {"name", "Anna Roth"},
                {"email", "anna@example.org"}};
}

} // namespace

class SessionTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this once before the first test function, so the name is set before any store is
    // built.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("aktenhort")); }

    void freshInstallationHasNoSession()
    {
        LocalStore store(freshOptions());
        QCOMPARE(awaitTask(store.loadSession()), std::nullopt);
    }

    void savedSessionComesBackAndTheTokenIsInNoFile()
    {
        // The product's own locations: the app data folder below the test's
        // XDG_DATA_HOME and the product's keyring entry.
        LocalStore store;
        // The token goes in twice, as its own argument and inside the JSON text. The checks below
        // cover both ways it could reach a file.
        awaitTask(store.saveSession(kServer, kToken, jsonText(signInResult(kToken))));

        // A second store object does the reading, so the session cannot come from something the
        // first object kept in memory.
        QCOMPARE(awaitTask(LocalStore().loadSession()), (Session{kServer, kToken}));
        // This check gives the next one its meaning: with no database written, a search for the
        // token would find nothing either.
        QVERIFY(QFileInfo::exists(storage::PreferenceStore::databasePath(storage::appDataDir())));
        QCOMPARE(filesContaining(kToken), QStringList());

        // The helper preference() needs options, so the default folder is spelled out for it.
        LocalStoreOptions defaults;
        defaults.dataDir = storage::appDataDir();
        // The text is the sign-in result without its token member. The other members keep their
        // order: id, token, name, email becomes id, name, email.
        QCOMPARE(preference(defaults, QStringLiteral("user_info")),
                 QStringLiteral(R"({"id":12,"name":"Anna Roth","email":"anna@example.org"})"));
        QCOMPARE(preference(defaults, QStringLiteral("auth_token")), std::nullopt);

        // This test works on the default locations rather than on fresh options, so it takes its
        // session away again.
        awaitTask(store.clearSession());
    }

    void clearSessionKeepsTheServerAddress()
    {
        // The options stay in a variable because preference() below has to look into the same
        // database as the store.
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        awaitTask(store.saveSession(kServer, kToken, jsonText(signInResult(kToken))));
        awaitTask(store.clearSession());

        // The address that stays behind is not enough for a session, so loading gives none.
        QCOMPARE(awaitTask(store.loadSession()), std::nullopt);
        QCOMPARE(preference(options, QStringLiteral("base_url")), kServer);
        QCOMPARE(preference(options, QStringLiteral("user_info")), std::nullopt);
    }

    void saveSessionReplacesTheEarlierOne()
    {
        LocalStore store(freshOptions());
        awaitTask(store.saveSession(kServer, kToken, jsonText(signInResult(kToken))));
        awaitTask(
            store.saveSession(QStringLiteral("https://other.example"), QString(), QStringLiteral("{}")));
        // An empty token counts as stored.
        QCOMPARE(awaitTask(store.loadSession()),
                 (Session{QStringLiteral("https://other.example"), QString()}));
    }

    // A JSON object counts as signed in even when it is empty. Valid JSON of another kind, such as
    // [] or 42, counts as little as broken or empty text.
    void storedUserInformation_data()
    {
        QTest::addColumn<QString>("userInfo");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("empty object") << QStringLiteral("{}") << true;
        QTest::newRow("object") << QStringLiteral(R"({"id":1})") << true;
        QTest::newRow("array") << QStringLiteral("[]") << false;
        QTest::newRow("text") << QStringLiteral(R"("Anna")") << false;
        QTest::newRow("number") << QStringLiteral("42") << false;
        QTest::newRow("null") << QStringLiteral("null") << false;
        QTest::newRow("not JSON") << QStringLiteral("{id: 1") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void storedUserInformation()
    {
        QFETCH(QString, userInfo);
        QFETCH(bool, signedIn);
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        // A complete session is saved first and then only user_info is overwritten. Address and
        // token stay valid, so the row's text alone decides the result.
        awaitTask(store.saveSession(kServer, kToken, QStringLiteral("{}")));
        putPreference(options, QStringLiteral("user_info"), userInfo);

        const std::optional<Session> expected =
            signedIn ? std::optional(Session{kServer, kToken}) : std::nullopt;
        QCOMPARE(awaitTask(store.loadSession()), expected);
    }

    // Each row takes one preference out of a complete sign-in; the token itself stays stored.
    void incompleteSignIn_data()
    {
        QTest::addColumn<QString>("removedPreference");
        QTest::newRow("no server address") << QStringLiteral("base_url");
        QTest::newRow("no user information") << QStringLiteral("user_info");
    }

    void incompleteSignIn()
    {
        QFETCH(QString, removedPreference);
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        awaitTask(store.saveSession(kServer, kToken, QStringLiteral("{}")));
        // The preference is removed in the database directly, past the store, which is already
        // open for use at this point.
        storage::PreferenceStore preferences(
            storage::PreferenceStore::databasePath(options.dataDir));
        preferences.open();
        // The result is checked because the sign-in would still be complete if the removal had not
        // worked.
        QVERIFY(preferences.remove(removedPreference));

        QCOMPARE(awaitTask(store.loadSession()), std::nullopt);
    }

    // The two rows are the two operations that must get rid of a token kept as a plain preference.
    void plainTokenOfAnEarlierVersion_data()
    {
        QTest::addColumn<bool>("signInAgain");
        QTest::newRow("next sign-in") << true;
        QTest::newRow("sign-out") << false;
    }

    void plainTokenOfAnEarlierVersion()
    {
        QFETCH(bool, signInAgain);
        // The flag becomes part of the token, for example old-plain-token-1 for the true row. A
        // search for one row's token therefore cannot hit files of the other row.
        const QString oldToken = QStringLiteral("old-plain-token-%1").arg(signInAgain);
        const LocalStoreOptions options = freshOptions();
        putPreference(options, QStringLiteral("base_url"), kServer);
        putPreference(options, QStringLiteral("user_info"), QStringLiteral("{}"));
        putPreference(options, QStringLiteral("auth_token"), oldToken);
        LocalStore store(options);

        // Before anything is saved or cleared, the plain token is accepted as it stands.
        QCOMPARE(awaitTask(store.loadSession()), (Session{kServer, oldToken}));

        if (signInAgain)
            awaitTask(store.saveSession(kServer, kToken, QStringLiteral("{}")));
        else
            awaitTask(store.clearSession());
        QCOMPARE(preference(options, QStringLiteral("auth_token")), std::nullopt);
        // Not even a trace in the database file or its log.
        QCOMPARE(filesContaining(oldToken), QStringList());
        // After a new sign-in the new token must win over the old one; after a sign-out no session
        // may be left.
        const std::optional<Session> expected =
            signInAgain ? std::optional(Session{kServer, kToken}) : std::nullopt;
        QCOMPARE(awaitTask(store.loadSession()), expected);
    }

    void storesAreIndependentOfTheirObjects()
    {
        // An operation started on a temporary store and not waited for at
        // once still completes.
        const LocalStoreOptions options = freshOptions();
        // The temporary store is destroyed at the end of this statement, before the task is waited
        // for. The task must therefore hold all it needs itself and not refer back to the store.
        QCoro::Task<void> save = LocalStore(options).saveSession(kServer, kToken, QStringLiteral("{}"));
        awaitTask(std::move(save));
        QCOMPARE(awaitTask(LocalStore(options).loadSession()), (Session{kServer, kToken}));
    }
};

QTEST_GUILESS_MAIN(SessionTest)
#include "test_session.moc"
