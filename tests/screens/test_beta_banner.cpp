// The beta notice: hidden until the flag is read, shown unless dismissed,
// and a dismissal lasts.

#include "store_test_util.h"

#include "screens/beta_banner.h"
#include "storage/preference_store.h"

#include <QSignalSpy>
#include <QTest>

using namespace aktenhort;
using namespace aktenhort::test;

class BetaBannerTest : public QObject {
    Q_OBJECT

private slots:
    void shownByStoredFlag_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: no entry
        QTest::addColumn<bool>("shown");
        QTest::newRow("no entry") << QVariant() << true;
        QTest::newRow("false") << QVariant(false) << true;
        QTest::newRow("true") << QVariant(true) << false;
    }

    void shownByStoredFlag()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, shown);
        const LocalStoreOptions options = freshOptions();
        if (stored.isValid()) {
            storage::PreferenceStore preferences(
                storage::PreferenceStore::databasePath(options.dataDir));
            preferences.open();
            preferences.writeBool(QStringLiteral("beta_banner_dismissed"), stored.toBool());
        }
        BetaBannerState banner(options);
        QVERIFY(!banner.isVisible()); // nothing until the flag is read
        // A loaded machine may take longer than a moment to read the flag.
        if (shown)
            QTRY_VERIFY_WITH_TIMEOUT(banner.isVisible(), 5000);
        QTest::qWait(300);
        QCOMPARE(banner.isVisible(), shown);
    }

    void dismissalLasts()
    {
        const LocalStoreOptions options = freshOptions();
        {
            BetaBannerState banner(options);
            QVERIFY(QTest::qWaitFor([&] { return banner.isVisible(); }));
            banner.dismiss();
            QVERIFY(!banner.isVisible());
        }
        QVERIFY(QTest::qWaitFor(
            [&] { return awaitTask(LocalStore(options).isBetaBannerDismissed()); }));
        BetaBannerState again(options);
        QTest::qWait(300);
        QVERIFY(!again.isVisible());
    }

    // Dismissed before the flag arrived: the late "not dismissed" is ignored.
    void dismissedWhileReading()
    {
        BetaBannerState banner(freshOptions());
        banner.dismiss();
        QTest::qWait(300);
        QVERIFY(!banner.isVisible());
    }

    void unreadableFlagKeepsItHidden()
    {
        LocalStoreOptions options = freshOptions();
        QVERIFY(writeFile(options.dataDir, "not a folder"));
        BetaBannerState banner(options);
        QTest::qWait(300);
        QVERIFY(!banner.isVisible());
    }
};

QTEST_GUILESS_MAIN(BetaBannerTest)
#include "test_beta_banner.moc"
