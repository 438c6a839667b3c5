// Reading the server's answers: charset, JSON, the envelope's success and
// refusal forms, and answers that cannot be used.

#include "api/api_client.h"
#include "api/records.h"

#include <QTest>

using namespace aktenhort;

namespace {

// Gives `depth` opening brackets followed by as many closing ones, so nested(3) is [[[]]]. Any
// objects a caller wraps around the result add to the depth and have to be counted separately.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

// Qt Test pairs decode() with decode_data() by name and runs it once for each row, while
// failureTextOfEachKind() has no table and runs once.
class TestEnvelope : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void failureTextOfEachKind();
};

// Each row streams its values in the order of the addColumn calls, and their types must match the
// columns. The rows go from unusable bodies through success and refusals to charsets and nesting
// depth.
void TestEnvelope::decode_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType"); // empty: no Content-Type header
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("kind");     // "data", "api" or "other"
    QTest::addColumn<QString>("expected"); // data as compact JSON, or the message

    const QByteArray json = "application/json";
    // The %1 takes the HTTP status of the row, so invalid.arg(502) ends in "(502).".
    const QString invalid = QStringLiteral("Ungueltige Antwort vom Server (%1).");

    // Answers that are not a JSON object, whatever the status.
    QTest::newRow("proxy 502 html page")
        << 502 << QByteArray("text/html") << QByteArray("<html><body>502 Bad Gateway</body></html>")
        << "api" << invalid.arg(502);
    // A success status does not excuse an empty body: without a JSON object there is no envelope
    // to read.
    QTest::newRow("empty 204") << 204 << QByteArray() << QByteArray() << "api" << invalid.arg(204);
    QTest::newRow("blank body") << 200 << json << QByteArray(" \r\n") << "api" << invalid.arg(200);
    QTest::newRow("json list") << 200 << json << QByteArray(R"([{"ok":true}])") << "api"
                               << invalid.arg(200);
    QTest::newRow("json text") << 200 << json << QByteArray(R"("ok")") << "api" << invalid.arg(200);
    // The object is complete as far as its values go, but the stray x makes the body as a whole
    // invalid. No usable part may be picked out of it.
    QTest::newRow("object then garbage")
        << 200 << json << QByteArray(R"({"ok":true}x)") << "api" << invalid.arg(200);
    QTest::newRow("cut json") << 200 << json << QByteArray(R"({"ok":true,"data":{)") << "api"
                              << invalid.arg(200);

    // Success: only JSON true, status not looked at.
    QTest::newRow("ok without data") << 200 << json << QByteArray(R"({"ok":true})") << "data"
                                     << "{}";
    QTest::newRow("ok with null data")
        << 200 << json << QByteArray(R"({"ok":true,"data":null})") << "data"
        << "{}";
    // The expected text is compared as a string, so z must still come before a. Here "data" also
    // stands before "ok", which shows that the order of the envelope's members does not matter.
    QTest::newRow("data keeps member order")
        << 200 << json << QByteArray(R"({"data":{"z":1,"a":[2,3.5],"m":null},"ok":true})") << "data"
        << R"({"z":1,"a":[2,3.5],"m":null})";
    QTest::newRow("status 500 with ok true")
        << 500 << json << QByteArray(R"({"ok":true,"data":{"x":1}})") << "data"
        << R"({"x":1})";
    // For kind "other" the last column is not compared; decode() then wants an exception that is
    // not an ApiException, with some text in it.
    QTest::newRow("data is a list")
        << 200 << json << QByteArray(R"({"ok":true,"data":[]})") << "other"
        << "";
    QTest::newRow("data is text") << 200 << json << QByteArray(R"({"ok":true,"data":"x"})")
                                  << "other"
                                  << "";

    // Refusals.
    QTest::newRow("ok as text without error")
        << 200 << json << QByteArray(R"({"ok":"true"})") << "api"
        << "Unbekannter Fehler.";
    // The number 1 is not JSON true, so the answer is a refusal and its error text becomes the
    // message.
    QTest::newRow("ok as 1 with error")
        << 200 << json << QByteArray(R"({"ok":1,"error":"Nein."})") << "api"
        << "Nein.";
    QTest::newRow("no ok member") << 200 << json << QByteArray(R"({"data":{}})") << "api"
                                  << "Unbekannter Fehler.";
    QTest::newRow("error text with status 200")
        << 200 << json << QByteArray(R"({"ok":false,"error":"Ordner existiert bereits."})") << "api"
        << "Ordner existiert bereits.";
    QTest::newRow("error text with status 422")
        << 422 << json << QByteArray(R"({"ok":false,"error":"Ordner existiert bereits."})") << "api"
        << "Ordner existiert bereits.";
    // An error that is not text is shown in its JSON form, here 42, and false in the next row. A
    // null error counts as missing and gives the general message.
    QTest::newRow("error number") << 400 << json << QByteArray(R"({"ok":false,"error":42})")
                                  << "api"
                                  << "42";
    QTest::newRow("error boolean")
        << 400 << json << QByteArray(R"({"ok":false,"error":false})") << "api"
        << "false";
    QTest::newRow("error null") << 400 << json << QByteArray(R"({"ok":false,"error":null})")
                                << "api"
                                << "Unbekannter Fehler.";
    QTest::newRow("no error member") << 400 << json << QByteArray(R"({"ok":false})") << "api"
                                     << "Unbekannter Fehler.";

    // Charsets.
    const QByteArray umlautsUtf8 = "{\"ok\":false,\"error\":\"Pr\xc3\xbc"
                                   "fung fehlgeschlagen\"}";
    // The literal is split after \xfc because a hex escape takes in every hex digit that follows,
    // and the f of "fung" would be read as part of it.
    const QByteArray umlautsLatin1 = "{\"ok\":false,\"error\":\"Pr\xfc"
                                     "fung fehlgeschlagen\"}";
    QTest::newRow("utf-8 by default for json") << 400 << json << umlautsUtf8 << "api"
                                               << "Prüfung fehlgeschlagen";
    QTest::newRow("json type in capitals")
        << 400 << QByteArray("Application/JSON") << umlautsUtf8 << "api"
        << "Prüfung fehlgeschlagen";
    // The two UTF-8 bytes of ü, C3 and BC, are read one by one as Latin-1 and become Ã and ¼. This
    // proves that the type alone, without a charset, does not lead to UTF-8.
    QTest::newRow("html without charset is latin-1")
        << 400 << QByteArray("text/html") << umlautsUtf8 << "api"
        << "PrÃ¼fung fehlgeschlagen";
    // With no header at all the single byte FC must come out as ü, which is its Latin-1 meaning.
    QTest::newRow("no content type is latin-1") << 400 << QByteArray() << umlautsLatin1 << "api"
                                                << "Prüfung fehlgeschlagen";
    QTest::newRow("charset named")
        << 400 << QByteArray("application/json; charset=iso-8859-1") << umlautsLatin1 << "api"
        << "Prüfung fehlgeschlagen";
    QTest::newRow("charset quoted")
        << 400 << QByteArray("text/plain;charset=\"UTF-8\"") << umlautsUtf8 << "api"
        << "Prüfung fehlgeschlagen";
    QTest::newRow("unknown charset is latin-1")
        << 400 << QByteArray("application/json; charset=x-unheard-of") << umlautsLatin1 << "api"
        << "Prüfung fehlgeschlagen";
    // FC cannot occur in valid UTF-8. The answer is refused with the status message instead of
    // being read again as Latin-1 or shown with replacement characters.
    QTest::newRow("bytes invalid in utf-8")
        << 400 << json << umlautsLatin1 << "api" << invalid.arg(400);
    QTest::newRow("bytes invalid in named utf-8") << 200 << QByteArray("text/html; charset=utf-8")
                                                  << umlautsLatin1 << "api" << invalid.arg(200);

    // Nesting: a bound instead of unbounded recursion later.
    QTest::newRow("512 levels") << 200 << json
                                << QByteArray("{\"ok\":true,\"data\":{\"a\":" + nested(510) + "}}")
                                << "data" << QString::fromLatin1("{\"a\":" + nested(510) + "}");
    // The envelope and the data object are two levels, and 511 arrays make 513. The row before has
    // 510 arrays, so 512 is the deepest accepted and the two rows pin the bound from both sides.
    QTest::newRow("513 levels") << 200 << json
                                << QByteArray("{\"ok\":true,\"data\":{\"a\":" + nested(511) + "}}")
                                << "api" << invalid.arg(200);
    // The body is also unbalanced, but the point is that it ends in the ordinary message and does
    // not exhaust the stack.
    QTest::newRow("a million open brackets")
        << 200 << json << QByteArray(1000000, '[') << "api" << invalid.arg(200);
    // The 2000 brackets are far beyond 512 but lie inside a string. The escaped quote after them
    // must not end that string, or the brace behind it would be counted as nesting.
    QTest::newRow("brackets inside text do not count")
        << 400 << json
        << QByteArray("{\"ok\":false,\"error\":\"" + QByteArray(2000, '[') + "\\\"{\"}") << "api"
        << QString(2000, u'[') + QStringLiteral("\"{");
}

// Builds a response from the row and sorts the outcome into three: a returned value, an
// ApiException, or another standard exception. Each branch first checks `kind`, so a row that ends
// in the wrong branch fails there.
void TestEnvelope::decode()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, kind);
    QFETCH(QString, expected);

    HttpResponse response;
    response.status = status;
    // An empty column leaves the header out, so those rows test a missing header and not one with
    // an empty value.
    if (!contentType.isEmpty())
        response.headers.append({"Content-Type", contentType});
    response.body = body;

    try {
        const Json data = http::decodeEnvelope(response);
        QCOMPARE(u"data", kind);
        // dump() writes compact JSON, so this checks the values, the member order and the {} that
        // stands for absent or null data.
        QCOMPARE(QString::fromStdString(data.dump()), expected);
    } catch (const ApiException &e) {
        // This handler comes before the general one so that an ApiException is not counted as
        // "other".
        QCOMPARE(u"api", kind);
        QCOMPARE(e.message(), expected);
    } catch (const std::exception &e) {
        QCOMPARE(u"other", kind);
        QVERIFY(!QByteArray(e.what()).isEmpty());
    }
}

// The message of each exception must come through unchanged, whether failureText() is given the
// exception itself or a std::exception_ptr.
void TestEnvelope::failureTextOfEachKind()
{
    QCOMPARE(failureText(ApiException(QStringLiteral("Falsches Passwort."))),
             QStringLiteral("Falsches Passwort."));
    QCOMPARE(failureText(NetworkException(QStringLiteral("Connection refused"))),
             QStringLiteral("Connection refused"));
    QCOMPARE(failureText(std::make_exception_ptr(RecordException("Feld \"id\" fehlt."))),
             QStringLiteral("Feld \"id\" fehlt."));
}

// Supplies a main() with a QCoreApplication, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestEnvelope)
#include "test_envelope.moc"
