// The stored sign-in when no keyring can be reached. CTest runs this program
// with a session bus address that leads nowhere.
#include "store_test_util.h"

#include <QCoreApplication>
#include <QtTest>

using namespace aktenhort;
using namespace aktenhort::test;
using namespace std::chrono_literals;

namespace {

const QString kServer = QStringLiteral("https://safe.example.org");
const QString kToken = QStringLiteral("tk_no-keyring+/=&?Ö-0815");
// The tests compare the whole text, so a change to the wording of the product's message has to be
// made here too.
const QString kKeyringMessage =
    QStringLiteral("Der Schlüsselbund des Systems ist nicht erreichbar. Bitte entsperre ihn "
                   "oder starte den Schlüsselbunddienst und versuche es erneut.");

// The tests take their options from here, so they all run with keyringWait at 300 ms and a folder
// of their own.
LocalStoreOptions options()
{
    LocalStoreOptions result = freshOptions();
    result.keyringWait = 300ms;
    return result;
}

} // namespace

class WithoutKeyringTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("aktenhort")); }

    void saveSessionFailsAndWritesTheTokenNowhere()
    {
        const LocalStoreOptions o = options();
        LocalStore store(o);
        // The token is passed as an argument and inside the JSON, so the file search below covers
        // both.
        const Failure failure = failureOf(
            store.saveSession(kServer, kToken, jsonText(Json{{"token", kToken.toStdString()}, {"id", 1}})));

        QCOMPARE(failure.kind, QStringLiteral("storage"));
        QCOMPARE(failure.text, kKeyringMessage);
        QCOMPARE(filesContaining(kToken), QStringList());
        // What was written before the failure stays; the sign-in is not complete.
        QCOMPARE(preference(o, QStringLiteral("base_url")), kServer);
        // The address is saved ahead of the failing keyring step and the user information after
        // it, so only the address is found.
        QCOMPARE(preference(o, QStringLiteral("user_info")), std::nullopt);
        // Loading reports no session instead of a failure, because the missing user information
        // already settles the answer.
        QCOMPARE(awaitTask(store.loadSession()), std::nullopt);
    }

    void loadSessionGivesUpWithTheKeyringMessage()
    {
        const LocalStoreOptions o = options();
        // Address and user information are present but auth_token is not, so the token can only
        // come from the keyring and loading has to fail.
        putPreference(o, QStringLiteral("base_url"), kServer);
        putPreference(o, QStringLiteral("user_info"), QStringLiteral("{}"));

        const Failure failure = failureOf(LocalStore(o).loadSession());
        QCOMPARE(failure.kind, QStringLiteral("storage"));
        QCOMPARE(failure.text, kKeyringMessage);
    }

    void nothingStoredNeedsNoKeyring()
    {
        // With an empty database, loading must end with no session and must not fail on the
        // keyring.
        QCOMPARE(awaitTask(LocalStore(options()).loadSession()), std::nullopt);
    }

    void plainTokenOfAnEarlierVersionStillSignsIn()
    {
        const LocalStoreOptions o = options();
        putPreference(o, QStringLiteral("base_url"), kServer);
        putPreference(o, QStringLiteral("user_info"), QStringLiteral("{}"));
        // A token in the preferences is enough to sign in, even while the keyring is out of reach.
        putPreference(o, QStringLiteral("auth_token"), QStringLiteral("old"));

        QCOMPARE(awaitTask(LocalStore(o).loadSession()), (Session{kServer, QStringLiteral("old")}));
    }

    void clearSessionFails()
    {
        // Clearing reports the failure even though nothing was stored, unlike loading in the same
        // situation.
        const Failure failure = failureOf(LocalStore(options()).clearSession());
        QCOMPARE(failure.kind, QStringLiteral("storage"));
        QCOMPARE(failure.text, kKeyringMessage);
    }
};

QTEST_GUILESS_MAIN(WithoutKeyringTest)
#include "test_without_keyring.moc"
