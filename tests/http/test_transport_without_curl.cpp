// Without a usable libcurl the program still starts, and every request
// (the first ones, made while the library is looked for, and later ones)
// fails with the German text naming the missing library; nothing reaches
// the server and nothing hangs.

#include "api/api_client.h"
#include "api_test_util.h"
#include "http/curl_library.h"
#include "http/transport.h"
#include "scripted_server.h"

#include <QFile>
#include <QTest>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

QString transportFailure(const std::exception_ptr &error)
{
    const auto failure = failureAs<NetworkException>(error);
    return failure ? QString::fromUtf8(failure->what()) : QStringLiteral("<not a transport failure>");
}

} // namespace

class TestTransportWithoutCurl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        http::setCurlLibraryForTests("libaktenhort-test-no-such-curl.so.4");
    }

    void notLoadedBeforeItIsNeeded()
    {
#if defined(Q_OS_LINUX)
        // Linked, it would be loaded with the program, before main().
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(!maps.readAll().contains("libcurl"));
#else
        QSKIP("reads /proc");
#endif
    }

    void everyRequestFailsWithTheReason()
    {
        ScriptedServer server;
        server.enqueueOk();
        server.enqueueOk();
        ApiClient client(server.baseUrl(), QStringLiteral("t"));
        // Two at once while the library is looked for, then one more.
        auto first = client.listDocuments(std::nullopt);
        auto second = client.listDocuments(7);
        for (auto *task : {&first, &second}) {
            const auto outcome = finish(std::move(*task));
            QVERIFY(!outcome.value);
            QCOMPARE(transportFailure(outcome.error), http::curlMissingText());
        }
        const auto later = finish(client.listDocuments(std::nullopt));
        QCOMPARE(transportFailure(later.error), http::curlMissingText());
        QVERIFY(transportFailure(later.error).contains(QStringLiteral("libcurl")));
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(server.connectionCount(), 0);
    }

    void addressCannotBeRead()
    {
        try {
            http::requestUrl(QStringLiteral("https://server.example"), QStringLiteral("/mobile/"));
            QFAIL("an address was read without libcurl");
        } catch (const NetworkException &failure) {
            QCOMPARE(QString::fromUtf8(failure.what()), http::curlMissingText());
        }
    }
};

QTEST_GUILESS_MAIN(TestTransportWithoutCurl)
#include "test_transport_without_curl.moc"
