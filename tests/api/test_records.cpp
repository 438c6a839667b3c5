/*
 * Checks how JSON from the server and from the offline cache becomes records, and how records are
 * written back as JSON. Most tests are a pair: a _data slot fills a table, and the slot of the
 * same name runs once for each row. Rows that must fail go through failureOf(), which turns a
 * RecordException into its text, and names() then looks for the member to blame. Date tests
 * compare against values built by local() and utc(). They rely on main() setting the Berlin time
 * zone before the tests start.
 */
#include "api/records.h"

#include <QCoreApplication>
#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>

using namespace aktenhort;

// Lets a SafeDateTime be a table column and be fetched with QFETCH. The macro must stand at global
// scope and before the first use of the type in a column.
Q_DECLARE_METATYPE(SafeDateTime)

namespace {

// Takes text that ends in a zero byte, such as a literal or the constData() of a QByteArray.
Json parse(const char *text)
{
    return Json::parse(text);
}

// `base` with every member of `extra` set over it (a null in `extra` stays
// as a null member).
Json merged(Json base, const QByteArray &extra)
{
    // With {"file_size":1536.9} over kDocument the result has the members id, original_filename
    // and file_size. A member can be replaced or added this way, but not removed.
    const Json over = Json::parse(extra.toStdString());
    for (const auto &[key, value] : over.items())
        base[key] = value;
    // `base` was taken by value, so the shared kDocument stays as it is for the next row.
    return base;
}

// Runs a conversion that is expected to fail and returns the text of its RecordException, or an
// empty string if nothing was thrown. Any other exception is not caught here and leaves the
// helper.
QString failureOf(const std::function<void()> &convert)
{
    try {
        // The converted record is dropped; what counts is whether the call throws.
        convert();
    } catch (const RecordException &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// The member name as the failure text quotes it.
bool names(const QString &failure, const QString &member)
{
    // The common start fits both the server and the cache wording. The quotes around the member
    // matter: without them "name" would also be found inside "original_filename".
    return failure.startsWith(QStringLiteral("Ungültige ")) &&
           failure.contains(u'"' + member + u'"');
}

// Builds an expected local time. QTime reaches only to milliseconds, so the microseconds beyond
// them are passed separately: .123456 s is ms 123 and us 456.
SafeDateTime local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0, int us = 0)
{
    return {QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime), us};
}

// The counterpart for texts that carry Z or an offset, with the same split into milliseconds and
// microseconds.
SafeDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0, int us = 0)
{
    return {QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC), us};
}

// Expects the current local time, which is what an unreadable date turns into. A failing QVERIFY
// in here marks the test as failed but returns only from this helper, not from the slot that
// called it.
void verifyNearNow(const SafeDateTime &t)
{
    QVERIFY(t.dateTime.isValid());
    QCOMPARE(t.dateTime.timeSpec(), Qt::LocalTime);
    // secsTo() is signed, hence qAbs. The minute of tolerance covers the time between the parse
    // and this check.
    QVERIFY(qAbs(t.dateTime.secsTo(QDateTime::currentDateTime())) < 60);
}

// The smallest document that converts: an id and a file name. The document rows lay their own
// members over it, so a failure comes from the member under test.
const Json kDocument = Json::parse(R"({"id":3,"original_filename":"Bericht.pdf"})");

} // namespace

// QTest::qExec() calls the private slots in the order declared here. Slots ending in _data are not
// tests themselves but supply the rows for their partner, so both names must be changed together.
class TestModels : public QObject {
    Q_OBJECT

private slots:
    void folder_data();
    void folder();
    void folderToJson();

    void documentMembers_data();
    void documentMembers();
    void documentRejects_data();
    void documentRejects();
    void fileSizeNotFinite();

    void version_data();
    void version();

    void member_data();
    void member();

    void dateParse_data();
    void dateParse();
    void dateGarbageGivesNow_data();
    void dateGarbageGivesNow();
    void dateFromJsonValue();
    void isoString_data();
    void isoString();

    void cacheFormText();
    void cacheRoundTrip_data();
    void cacheRoundTrip();
    void cacheReadsCacheNames();

    void listing_data();
    void listing();
    void signIn_data();
    void signIn();
    void archiveImport_data();
    void archiveImport();
};

// ---- SafeFolder -------------------------------------------------------------------

void TestModels::folder_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("failsOn");  // empty: converts
    // In rows that must fail the id is a filler and is not compared.
    QTest::addColumn<qint64>("id");

    // The unknown member x must be ignored and not refused.
    QTest::newRow("plain") << QByteArray(R"({"id":17,"name":"Verträge","x":[1]})") << "" << 17LL;
    QTest::newRow("negative id") << QByteArray(R"({"id":-4,"name":"A"})") << "" << -4LL;
    // 9223372036854775807 is the largest signed 64-bit value. The next row is one higher and must
    // be refused, not wrapped round to a negative id.
    QTest::newRow("largest id")
        << QByteArray(R"({"id":9223372036854775807,"name":"A"})") << "" << 9223372036854775807LL;
    QTest::newRow("id too large")
        << QByteArray(R"({"id":9223372036854775808,"name":"A"})") << "id" << 0LL;
    // 17.0 is a whole number in value, but it is written as a floating-point number, and ids
    // accept integers only.
    QTest::newRow("id with fraction") << QByteArray(R"({"id":17.0,"name":"A"})") << "id" << 0LL;
    QTest::newRow("id as text") << QByteArray(R"({"id":"17","name":"A"})") << "id" << 0LL;
    QTest::newRow("id as boolean") << QByteArray(R"({"id":true,"name":"A"})") << "id" << 0LL;
    QTest::newRow("id missing") << QByteArray(R"({"name":"A"})") << "id" << 0LL;
    QTest::newRow("name null") << QByteArray(R"({"id":1,"name":null})") << "name" << 0LL;
    QTest::newRow("name number") << QByteArray(R"({"id":1,"name":5})") << "name" << 0LL;
}

// A row with a member in `failsOn` ends after the check of the failure text; the others compare id
// and name.
void TestModels::folder()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, failsOn);
    QFETCH(qint64, id);
    const Json json = Json::parse(input.toStdString());
    if (!failsOn.isEmpty()) {
        QVERIFY(names(failureOf([&] { SafeFolder::fromJson(json); }), failsOn));
        return;
    }
    const SafeFolder f = SafeFolder::fromJson(json);
    QCOMPARE(f.id, id);
    // The expected name is read from the input itself, so the table needs no column for it.
    QCOMPARE(f.name, QString::fromStdString(json["name"].get<std::string>()));
}

void TestModels::folderToJson()
{
    const SafeFolder f{42, QStringLiteral("Verträge")};
    // The exact text fixes the member order, id before name, and that ü is written as it is and
    // not as an escape.
    QCOMPARE(QString::fromStdString(f.toJson().dump()), QStringLiteral(R"({"id":42,"name":"Verträge"})"));
    QCOMPARE(SafeFolder::fromJson(f.toJson()), f);
    // A list or a bare text in place of an object must give a RecordException with a message, not
    // some other exception.
    QVERIFY(!failureOf([] { SafeFolder::fromJson(Json::array({1, 2})); }).isEmpty());
    QVERIFY(!failureOf([] { SafeFolder::fromJson(Json("x")); }).isEmpty());
}

// ---- SafeDocument -----------------------------------------------------------------

void TestModels::documentMembers_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<QVariant>("folderId");  // invalid: none
    QTest::addColumn<QVariant>("description");
    QTest::addColumn<QString>("visibility");
    QTest::addColumn<bool>("hasPassword");

    // An invalid QVariant means that the optional member has no value. That keeps it apart from
    // QVariant(QString()), which is valid and means empty text.
    const QVariant none;
    QTest::newRow("defaults") << QByteArray("{}") << 0LL << none << none << "all" << false;
    // A member that is null must give the same result as one that is missing.
    QTest::newRow("nulls")
        << QByteArray(R"({"file_size":null,"folder_id":null,"description":null,"visibility":null,"has_password":null,"mime_type":null})")
        << 0LL << none << none << "all" << false;
    QTest::newRow("fraction cut") << QByteArray(R"({"file_size":1536.9})") << 1536LL << none << none
                                  << "all" << false;
    // The fraction is cut toward zero: -2.7 becomes -2, where rounding down would give -3.
    QTest::newRow("negative fraction cut toward zero")
        << QByteArray(R"({"file_size":-2.7})") << -2LL << none << none << "all" << false;
    // An empty description is still a description, so the optional must hold a value here.
    QTest::newRow("size and folder")
        << QByteArray(R"({"file_size":20971520,"folder_id":42,"description":""})") << 20971520LL
        << QVariant(42LL) << QVariant(QString()) << "all" << false;
    QTest::newRow("password true") << QByteArray(R"({"has_password":true})") << 0LL << none << none
                                   << "all" << true;
    // Only JSON true sets the flag. The number 1 and the text "true" leave it false without an
    // error.
    QTest::newRow("password 1") << QByteArray(R"({"has_password":1})") << 0LL << none << none
                                << "all" << false;
    QTest::newRow("password text") << QByteArray(R"({"has_password":"true"})") << 0LL << none
                                   << none << "all" << false;
    // A visibility outside the known set is passed on as written, neither refused nor replaced by
    // "all".
    QTest::newRow("unknown visibility kept")
        << QByteArray(R"({"visibility":"geheim"})") << 0LL << none << none << "geheim" << false;
    QTest::newRow("selected") << QByteArray(R"({"visibility":"selected","description":"Q1"})")
                              << 0LL << none << QVariant(QStringLiteral("Q1")) << "selected"
                              << false;
}

// Lays the row's members over kDocument and checks the whole record, including the two members
// that the rows leave alone.
void TestModels::documentMembers()
{
    QFETCH(QByteArray, extra);
    const SafeDocument d = SafeDocument::fromJson(merged(kDocument, extra));
    QCOMPARE(d.id, 3);
    QCOMPARE(d.originalFilename, QStringLiteral("Bericht.pdf"));
    QTEST(d.fileSize, "fileSize");
    QFETCH(QVariant, folderId);
    // Comparing presence first catches a value that is missing as well as one too many. Without it
    // the guarded comparison below would simply be skipped for an empty optional.
    QCOMPARE(d.folderId.has_value(), folderId.isValid());
    if (d.folderId)
        QCOMPARE(*d.folderId, folderId.toLongLong());
    QFETCH(QVariant, description);
    QCOMPARE(d.description.has_value(), description.isValid());
    if (d.description)
        QCOMPARE(*d.description, description.toString());
    QTEST(d.visibility, "visibility");
    QTEST(d.hasPassword, "hasPassword");
}

// Each row spoils a single member, and the second column names the one that the failure text has
// to quote.
void TestModels::documentRejects_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("member");

    QTest::newRow("size as text") << QByteArray(R"({"file_size":"1536"})") << "file_size";
    // A boolean is not a number here: false must not pass as size 0.
    QTest::newRow("size as boolean") << QByteArray(R"({"file_size":false})") << "file_size";
    // 1e19 is above the signed 64-bit limit of about 9.22e18, so it cannot be cut to an integer.
    QTest::newRow("size beyond 64 bits") << QByteArray(R"({"file_size":1e19})") << "file_size";
    // This is the largest unsigned 64-bit value. It parses as an integer but does not fit a signed
    // one, and a plain conversion would turn it into -1.
    QTest::newRow("size unsigned too large")
        << QByteArray(R"({"file_size":18446744073709551615})") << "file_size";
    QTest::newRow("id as text") << QByteArray(R"({"id":"3"})") << "id";
    // Null is accepted for optional members, but not for the id or the file name.
    QTest::newRow("id null") << QByteArray(R"({"id":null})") << "id";
    // merged() cannot take a member away, so the required name is given as null.
    QTest::newRow("name missing") << QByteArray(R"({"original_filename":null})")
                                  << "original_filename";
    QTest::newRow("description number") << QByteArray(R"({"description":5})") << "description";
    QTest::newRow("mime type object") << QByteArray(R"({"mime_type":{}})") << "mime_type";
    QTest::newRow("visibility list") << QByteArray(R"({"visibility":["all"]})") << "visibility";
    // Sizes may have a fraction, which is cut, but folder_id is an id and follows the strict
    // integer rule even for 2.0.
    QTest::newRow("folder with fraction") << QByteArray(R"({"folder_id":2.0})") << "folder_id";
    QTest::newRow("folder as text") << QByteArray(R"({"folder_id":"2"})") << "folder_id";
}

void TestModels::documentRejects()
{
    QFETCH(QByteArray, extra);
    QFETCH(QString, member);
    const Json json = merged(kDocument, extra);
    const QString failure = failureOf([&] { SafeDocument::fromJson(json); });
    // On failure this prints the text that came back, which shows whether the wrong member was
    // blamed or nothing was thrown.
    QVERIFY2(names(failure, member), qPrintable(failure));
    QVERIFY(failure.startsWith(QStringLiteral("Ungültige Serverdaten: ")));
}

// JSON text has no way to write NaN or infinity, so these values are put straight into the Json
// object. Converting such a double to an integer is undefined in C++, so it has to be refused
// before the conversion.
void TestModels::fileSizeNotFinite()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // -1e19 is finite but lies below the signed 64-bit range, which covers the lower bound as
    // well.
    for (double bad : {std::nan(""), inf, -inf, -1e19}) {
        Json json = kDocument;
        json["file_size"] = bad;
        QVERIFY(names(failureOf([&] { SafeDocument::fromJson(json); }), "file_size"));
    }
}

// ---- SafeDocumentVersion ---------------------------------------------------------------

void TestModels::version_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("failsOn");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QVariant>("note");

    // The two required members without braces, so that a row can append more before it closes the
    // object.
    const QByteArray base = R"("version_number":2,"original_filename":"a.pdf")";
    QTest::newRow("no username") << "{" + base + "}" << "" << "Unbekannt" << QVariant();
    QTest::newRow("username null") << "{" + base + R"(,"username":null,"note":null})" << ""
                                   << "Unbekannt" << QVariant();
    // The fallback "Unbekannt" is for a missing or null username; an empty one stays empty.
    QTest::newRow("empty username kept")
        << "{" + base + R"(,"username":"","note":"Korrektur"})" << "" << "" << QVariant("Korrektur");
    // In the failing rows the username and note columns are fillers.
    QTest::newRow("username number") << "{" + base + R"(,"username":7})" << "username" << ""
                                     << QVariant();
    QTest::newRow("note list") << "{" + base + R"(,"note":[]})" << "note" << "" << QVariant();
    QTest::newRow("version as text")
        << QByteArray(R"({"version_number":"2","original_filename":"a.pdf"})") << "version_number"
        << "" << QVariant();
}

void TestModels::version()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, failsOn);
    const Json json = Json::parse(input.toStdString());
    if (!failsOn.isEmpty()) {
        // These rows have no file_size or uploaded_at, so the test also shows that their absence
        // is not what gets reported.
        QVERIFY(names(failureOf([&] { SafeDocumentVersion::fromJson(json); }), failsOn));
        return;
    }
    // Size and date are the same for all good rows and are added here instead of in the table.
    // 10.5 must come out as 10, and the Z makes the time UTC.
    const SafeDocumentVersion v = SafeDocumentVersion::fromJson(
        merged(json, R"({"file_size":10.5,"uploaded_at":"2024-03-05T13:07:00Z"})"));
    QCOMPARE(v.versionNumber, 2);
    QCOMPARE(v.fileSize, 10);
    QCOMPARE(v.uploadedAt, utc(2024, 3, 5, 13, 7));
    QTEST(v.username, "username");
    QFETCH(QVariant, note);
    QCOMPARE(v.note.has_value(), note.isValid());
    if (v.note)
        QCOMPARE(*v.note, note.toString());
}

// ---- AccountMember ----------------------------------------------------------------

void TestModels::member_data()
{
    // The display name is built in steps: first and last name, then the email, then "Unbekannt".
    // The rows take away one source after the other.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("failsOn");
    QTest::addColumn<QString>("displayName");

    QTest::newRow("both names") << QByteArray(R"({"user_id":5,"firstname":"Anna","lastname":"Weiß"})")
                                << "" << "Anna Weiß";
    QTest::newRow("first name only")
        << QByteArray(R"({"user_id":5,"firstname":"Anna","email":"a@x.de"})") << "" << "Anna";
    // A null first name must leave no leading blank, and the padding around the last name is
    // trimmed.
    QTest::newRow("last name only, padded")
        << QByteArray(R"({"user_id":5,"firstname":null,"lastname":"  Weiß "})") << "" << "Weiß";
    QTest::newRow("no names, email") << QByteArray(R"({"user_id":5,"email":"a@x.de"})") << ""
                                     << "a@x.de";
    QTest::newRow("blank names, no email")
        << QByteArray(R"({"user_id":5,"firstname":" ","lastname":""})") << "" << "Unbekannt";
    // A blank name falls through to the email, but an email that is present is taken even when
    // empty. "Unbekannt" appears only when the email is missing or null, as the rows around this
    // one show.
    QTest::newRow("blank names, empty email")
        << QByteArray(R"({"user_id":5,"firstname":" ","email":""})") << "" << "";
    QTest::newRow("email null") << QByteArray(R"({"user_id":5,"email":null})") << ""
                                << "Unbekannt";
    QTest::newRow("firstname number") << QByteArray(R"({"user_id":5,"firstname":1})")
                                      << "firstname" << "";
    QTest::newRow("email number") << QByteArray(R"({"user_id":5,"email":1})") << "email" << "";
    QTest::newRow("user id missing") << QByteArray(R"({"firstname":"Anna"})") << "user_id" << "";
    QTest::newRow("user id fraction") << QByteArray(R"({"user_id":5.5})") << "user_id" << "";
}

// Good rows share user id 5, so it is checked as a constant here.
void TestModels::member()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, failsOn);
    const Json json = Json::parse(input.toStdString());
    if (!failsOn.isEmpty()) {
        QVERIFY(names(failureOf([&] { AccountMember::fromJson(json); }), failsOn));
        return;
    }
    const AccountMember m = AccountMember::fromJson(json);
    QCOMPARE(m.userId, 5);
    QTEST(m.displayName, "displayName");
}

// ---- date-times -------------------------------------------------------------------

void TestModels::dateParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SafeDateTime>("expected");

    // A text without Z or offset is read as local time; a blank may stand in place of the T.
    QTest::newRow("blank separator") << "2024-03-05 14:07:00" << local(2024, 3, 5, 14, 7);
    QTest::newRow("Z") << "2024-03-05T13:07:00Z" << utc(2024, 3, 5, 13, 7);
    QTest::newRow("date only") << "2024-03-05" << local(2024, 3, 5, 0, 0);
    QTest::newRow("basic form") << "20240305T140700" << local(2024, 3, 5, 14, 7);
    QTest::newRow("basic date only") << "20240305" << local(2024, 3, 5, 0, 0);
    QTest::newRow("minutes only") << "2024-03-05T14:07" << local(2024, 3, 5, 14, 7);
    // The first three digits of the fraction are milliseconds and the next three microseconds,
    // here 123 and 456.
    QTest::newRow("microseconds") << "2024-03-05T14:07:00.123456"
                                  << local(2024, 3, 5, 14, 7, 0, 123, 456);
    // A short fraction counts from the left: .5 is 500 ms, not 5 ms.
    QTest::newRow("short fraction") << "2024-03-05T14:07:09.5" << local(2024, 3, 5, 14, 7, 9, 500);
    // Digits after the sixth are dropped, not rounded: .1234567891 gives 123456, where rounding
    // would give 123457.
    QTest::newRow("long fraction cut") << "2024-03-05T14:07:00.1234567891Z"
                                       << utc(2024, 3, 5, 14, 7, 0, 123, 456);
    // An offset is subtracted to reach UTC: 14:07 at +01:00 is 13:07. The result is held as UTC,
    // and the original offset is not kept.
    QTest::newRow("+HH:MM") << "2024-03-05T14:07:00.250+01:00" << utc(2024, 3, 5, 13, 7, 0, 250);
    QTest::newRow("+HHMM") << "2024-03-05T14:07:00+0100" << utc(2024, 3, 5, 13, 7);
    QTest::newRow("+HH") << "2024-03-05T14:07:00+01" << utc(2024, 3, 5, 13, 7);
    // Subtracting a negative offset adds it: 00:30 plus 2:30 is 03:00. The minutes must take the
    // sign of the hours.
    QTest::newRow("-HH:MM") << "2024-03-05T00:30:00-02:30" << utc(2024, 3, 5, 3, 0);
    QTest::newRow("zero offset") << "2024-03-05T13:07:00+00:00" << utc(2024, 3, 5, 13, 7);
    // One hour before 00:30 on 1 March is 23:30 on 29 February, since 2024 is a leap year. The
    // offset must carry over into the date.
    QTest::newRow("offset crosses leap day") << "2024-03-01T00:30:00+01:00"
                                             << utc(2024, 2, 29, 23, 30);
    QTest::newRow("basic time with offset") << "20240305T1407+0200" << utc(2024, 3, 5, 12, 7);
    // 02:30 does not exist in Berlin on that night; the clock reads 03:30.
    QTest::newRow("local gap") << "2024-03-31T02:30:00" << local(2024, 3, 31, 3, 30);
}

// The texts are compared first because a mismatch then prints both times in readable form; the
// equality check after it covers the records themselves.
void TestModels::dateParse()
{
    QFETCH(QString, text);
    QFETCH(SafeDateTime, expected);
    const SafeDateTime got = SafeDateTime::parse(text);
    QCOMPARE(got.toIsoString(), expected.toIsoString());
    QVERIFY(got == expected);
}

// The form is strict: impossible dates and times, a mix of basic and extended form, stray blanks,
// a small z and full-width digits all count as unreadable. Each text also serves as its row name,
// so a failure shows the input.
void TestModels::dateGarbageGivesNow_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text :
         {"05.03.2024", "", "abc", "2024-13-01", "2024-02-30", "0000-01-01", "2024-03-05T25:00",
          "2024-03-05T24:00:00", "2024-03-05T14:60", "2024-03-05T14", "2024-0305", "202403-05",
          "2024-03-05X", "2024-03-05T14:07:00Z ", " 2024-03-05", "2024-03-05T14:0700",
          "2024-03-05T14:07:00.", "2024-03-05T14:07:00+24:00", "2024-03-05T14:07:00+0", "+2024-03-05",
          "2024-03-05T14:07:00z", "2024-03-05  14:07", "１２３４-03-05"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

// Unreadable text must not throw; it gives the current time instead.
void TestModels::dateGarbageGivesNow()
{
    QFETCH(QString, text);
    verifyNearNow(SafeDateTime::parse(text));
}

void TestModels::dateFromJsonValue()
{
    // Values that are not text are read in their JSON text form.
    const Json number = 20240305;
    // The number is written out as 20240305, which is a valid date in basic form.
    QCOMPARE(SafeDateTime::fromJsonValue(&number), local(2024, 3, 5, 0, 0));
    const Json text = "2024-03-05T13:07:00Z";
    // Text is read without its JSON quotes; with them it would not parse as a date.
    QCOMPARE(SafeDateTime::fromJsonValue(&text), utc(2024, 3, 5, 13, 7));
    // A null pointer and a JSON null are both accepted and give the current time.
    verifyNearNow(SafeDateTime::fromJsonValue(nullptr));
    const Json null;
    verifyNearNow(SafeDateTime::fromJsonValue(&null));
    // The list holds a good date, but its JSON text starts with a bracket and so cannot be read as
    // one.
    const Json list = Json::array({"2024-03-05"});
    verifyNearNow(SafeDateTime::fromJsonValue(&list));
    // A value built in code may hold broken UTF-8; reading it must not throw.
    const Json broken = Json::array({std::string("\xff\xfe")});
    verifyNearNow(SafeDateTime::fromJsonValue(&broken));
}

void TestModels::isoString_data()
{
    QTest::addColumn<SafeDateTime>("value");
    QTest::addColumn<QString>("text");
    // Local time gets no suffix, and the milliseconds are written even when they are zero.
    QTest::newRow("local, whole seconds") << local(2024, 3, 5, 14, 7) << "2024-03-05T14:07:00.000";
    QTest::newRow("UTC with milliseconds") << utc(2024, 3, 5, 13, 7, 9, 50)
                                           << "2024-03-05T13:07:09.050Z";
    // Microseconds add three more digits: 50 ms and 7 us become .050007. Without the zero padding
    // the text would name another moment.
    QTest::newRow("UTC with microseconds") << utc(2024, 3, 5, 13, 7, 9, 50, 7)
                                           << "2024-03-05T13:07:09.050007Z";
    QTest::newRow("early year padded") << utc(987, 1, 2, 3, 4) << "0987-01-02T03:04:00.000Z";
    // A default SafeDateTime gives empty text, not the current time.
    QTest::newRow("not set") << SafeDateTime{} << "";
}

void TestModels::isoString()
{
    QFETCH(SafeDateTime, value);
    QTEST(value.toIsoString(), "text");
}

// ---- cache form ---------------------------------------------------------------------

void TestModels::cacheFormText()
{
    // Description is the one optional left unset, so that its null form is checked too.
    SafeDocument d;
    d.id = 7;
    d.originalFilename = QStringLiteral("Bericht März.pdf");
    d.fileSize = 1536;
    d.mimeType = QStringLiteral("application/pdf");
    d.createdAt = local(2024, 3, 5, 14, 7);
    d.folderId = 42;
    d.visibility = QStringLiteral("admin");
    d.hasPassword = true;
    // Compares the exact stored text. The cache says "name" and "size" where the server says
    // "original_filename" and "file_size", and members without a value are written as null, not
    // left out.
    QCOMPARE(QString::fromStdString(d.toCacheJson().dump()),
             QStringLiteral(R"({"id":7,"name":"Bericht März.pdf","size":1536,)"
                            R"("mime_type":"application/pdf","description":null,)"
                            R"("created_at":"2024-03-05T14:07:00.000","folder_id":42,)"
                            R"("visibility":"admin","has_password":true})"));
}

void TestModels::cacheRoundTrip_data()
{
    QTest::addColumn<QByteArray>("server");
    // Starts from server JSON, so the record under test has been through fromJson(): 99.9 is
    // already 99, and the time is already 13:07 UTC with its microseconds.
    QTest::newRow("all members, UTC with microseconds")
        << QByteArray(R"({"id":1,"original_filename":"a.pdf","file_size":99.9,"mime_type":"application/pdf",)"
                      R"("description":"Q1","created_at":"2024-03-05T14:07:00.123456+01:00",)"
                      R"("folder_id":3,"visibility":"selected","has_password":true})");
    QTest::newRow("minimal, local") << QByteArray(
        R"({"id":2,"original_filename":"b","created_at":"2024-07-01 08:00:00.5"})");
    // The date becomes the moment of parsing. It must be stored and read back as that moment, not
    // replaced by a newer one.
    QTest::newRow("no date: now") << QByteArray(R"({"id":3,"original_filename":"c","description":""})");
    // 02:30 falls in the spring gap and becomes 03:30 local time, with one microsecond on top.
    // Reading the stored text again must not move it a second time.
    QTest::newRow("local after gap") << QByteArray(
        R"({"id":4,"original_filename":"d","created_at":"2024-03-31T02:30:00.000001"})");
}

void TestModels::cacheRoundTrip()
{
    QFETCH(QByteArray, server);
    const SafeDocument d = SafeDocument::fromJson(Json::parse(server.toStdString()));
    // Writing to text and parsing again takes the record through the form it is stored in, so
    // anything lost in the text shows up.
    const Json cached = Json::parse(d.toCacheJson().dump());
    const SafeDocument back = SafeDocument::fromCacheJson(cached);
    QCOMPARE(back.createdAt.toIsoString(), d.createdAt.toIsoString());
    // Checks that UTC stays UTC and local stays local, apart from the moment itself.
    QCOMPARE(back.createdAt.isUtc(), d.createdAt.isUtc());
    QVERIFY(back == d);
}

void TestModels::cacheReadsCacheNames()
{
    // The server names are not the cache names.
    const Json server = parse(R"({"id":1,"original_filename":"a.pdf","file_size":5})");
    // The id reads well, but there is no "name" in the server form, so that is the member to be
    // blamed.
    const QString failure = failureOf([&] { SafeDocument::fromCacheJson(server); });
    QVERIFY2(names(failure, "name"), qPrintable(failure));
    // Bad cache data must not be reported as bad server data, since the reader of the message
    // would look in the wrong place.
    QVERIFY(!failure.startsWith(QStringLiteral("Ungültige Serverdaten")));

    // Size is cut in the same way as in the server form, 5.5 to 5, and a missing visibility
    // becomes "all" here too.
    const SafeDocument d = SafeDocument::fromCacheJson(parse(R"({"id":1,"name":"a.pdf","size":5.5})"));
    QCOMPARE(d.originalFilename, QStringLiteral("a.pdf"));
    QCOMPARE(d.fileSize, 5);
    QCOMPARE(d.visibility, QStringLiteral("all"));
}

// ---- answers ------------------------------------------------------------------------

void TestModels::listing_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("documents");
    QTest::addColumn<QString>("failure"); // the failure's start; "" for none
    QTest::newRow("both") << QByteArray(R"({"ordner":[{"id":1,"name":"A"}],"dokumente":[{"id":2,"original_filename":"b"}]})")
                          << 1 << 1 << "";
    // Missing and null lists both count as empty and are not an error.
    QTest::newRow("neither") << QByteArray(R"({})") << 0 << 0 << "";
    QTest::newRow("nulls") << QByteArray(R"({"ordner":null,"dokumente":null})") << 0 << 0 << "";
    // An object is not accepted as a list, not even an empty one.
    QTest::newRow("ordner not a list") << QByteArray(R"({"ordner":{}})") << 0 << 0
                                       << "Ungültige Serverdaten: \"ordner\" ist keine Liste.";
    QTest::newRow("entry not an object") << QByteArray(R"({"dokumente":[3]})") << 0 << 0
                                         << "Ungültige Serverdaten: ein Eintrag in \"dokumente\"";
    // The folder has no name. The failure of a single entry makes the whole listing fail instead
    // of the entry being skipped.
    QTest::newRow("bad folder") << QByteArray(R"({"ordner":[{"id":1}]})") << 0 << 0
                                << "Ungültige Serverdaten: \"name\"";
}

// Failing rows compare only the start of the message, so the rest of the wording may change
// freely.
void TestModels::listing()
{
    QFETCH(QByteArray, json);
    QFETCH(int, folders);
    QFETCH(int, documents);
    QFETCH(QString, failure);
    const Json data = parse(json.constData());
    if (!failure.isEmpty()) {
        const QString text = failureOf([&] { FolderListing::fromJson(data); });
        QVERIFY2(text.startsWith(failure), qPrintable(text));
        return;
    }
    const FolderListing listing = FolderListing::fromJson(data);
    QCOMPARE(listing.folders.size(), folders);
    QCOMPARE(listing.docs.size(), documents);
    // The cache form reads back equal, and its failures blame the local copy.
    QVERIFY(FolderListing::fromCacheJson(listing.toCacheJson()) == listing);
    // The input is the same in every row and does not depend on the table: an id given as text
    // must fail under the cache wording.
    const QString cacheFailure =
        failureOf([&] { FolderListing::fromCacheJson(parse(R"({"ordner":[{"id":"1","name":"A"}]})")); });
    QVERIFY2(cacheFailure.startsWith(QStringLiteral("Ungültige Daten im Offline-Speicher: ")),
             qPrintable(cacheFailure));
}

void TestModels::signIn_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariant>("token");
    QTest::addColumn<bool>("needsTwoFactor");
    QTest::addColumn<QVariant>("pending");
    QTest::addColumn<QString>("method");
    // The method is "email" whenever the answer names none, even if no second factor is needed.
    QTest::newRow("token") << QByteArray(R"({"token":"t","user":{"id":1}})") << QVariant("t") << false
                           << QVariant() << "email";
    QTest::newRow("token null") << QByteArray(R"({"token":null})") << QVariant() << false << QVariant() << "email";
    QTest::newRow("second factor by app")
        << QByteArray(R"({"needs_2fa":true,"pending_token":"p","method":"totp"})") << QVariant() << true
        << QVariant("p") << "totp";
    QTest::newRow("second factor, no method") << QByteArray(R"({"needs_2fa":true,"pending_token":"p"})")
                                              << QVariant() << true << QVariant("p") << "email";
    // As with has_password, the text "true" does not count as true and raises no error.
    QTest::newRow("needs_2fa as text") << QByteArray(R"({"needs_2fa":"true"})") << QVariant() << false
                                       << QVariant() << "email";
}

void TestModels::signIn()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariant, token);
    QFETCH(bool, needsTwoFactor);
    QFETCH(QVariant, pending);
    QFETCH(QString, method);
    const SignInResult result = SignInResult::fromJson(parse(json.constData()));
    // A null token must be the same as no token, so presence is compared before the value.
    QCOMPARE(result.token.has_value(), token.isValid());
    if (token.isValid())
        QCOMPARE(*result.token, token.toString());
    QCOMPARE(result.needsTwoFactor, needsTwoFactor);
    QCOMPARE(result.pendingToken.has_value(), pending.isValid());
    QCOMPARE(result.method, method);
    // The user information is the answer less its token.
    QVERIFY(!result.userInfo.contains("token"));
    // Together with the check above, the count shows that the token alone was taken out. For the
    // first row, user is left and 1 + 1 equals the 2 members of the answer; a null token counts as
    // a member too.
    QCOMPARE(result.userInfo.size() + (parse(json.constData()).contains("token") ? 1 : 0),
             parse(json.constData()).size());
}

void TestModels::archiveImport_data()
{
    QTest::addColumn<QByteArray>("json");
    // The imported count is a text column, because it is kept the way the server wrote it: 2.5
    // stays "2.5" and is not cut like a size.
    QTest::addColumn<QString>("imported");
    QTest::addColumn<qint64>("skippedType");
    QTest::addColumn<qint64>("skippedSize");
    QTest::newRow("all counts") << QByteArray(R"({"imported":3,"skipped_type":1,"skipped_size":2})")
                                << "3" << qint64(1) << qint64(2);
    // One skipped count is null and the other is absent; both give 0.
    QTest::newRow("skipped absent or null") << QByteArray(R"({"imported":5,"skipped_type":null})")
                                            << "5" << qint64(0) << qint64(0);
    QTest::newRow("imported as the server wrote it") << QByteArray(R"({"imported":2.5})") << "2.5"
                                                     << qint64(0) << qint64(0);
    QTest::newRow("no imported count") << QByteArray(R"({})") << "0" << qint64(0) << qint64(0);
}

void TestModels::archiveImport()
{
    QFETCH(QByteArray, json);
    const ArchiveImportResult result = ArchiveImportResult::fromJson(parse(json.constData()));
    QTEST(result.imported, "imported");
    QTEST(result.skippedType, "skippedType");
    QTEST(result.skippedSize, "skippedSize");
    // Accepting any number does not extend to text: "3" in quotes is refused as bad server data.
    // This check is the same for every row.
    const QString failure =
        failureOf([&] { ArchiveImportResult::fromJson(parse(R"({"imported":"3"})")); });
    QVERIFY2(failure.startsWith(QStringLiteral("Ungültige Serverdaten: ")), qPrintable(failure));
}

// Qt Test's ready-made main is not used, because the zone must be in place before a test builds or
// reads a local time.
int main(int argc, char **argv)
{
    // A zone with daylight saving, so local and UTC times differ and the
    // spring gap exists.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read the changed TZ. It must come after qputenv() and before the first
    // local time is computed.
    tzset();
    QCoreApplication app(argc, argv);
    TestModels test;
    // The return value becomes the exit code and is not zero if a test failed, which is how a test
    // runner learns of it.
    return QTest::qExec(&test, argc, argv);
}

#include "test_records.moc"
