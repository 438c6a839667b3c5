// What comes into the demo server: uploads and their limits, and archives
// unpacked into folders, never outside its own storage.
#include "archive_fixtures.h"
#include "demo_server_process.h"

#include "archive_import.h"
#include "store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace demotest;

namespace {

// Drives a running server over HTTP and checks its answers, its folder listings and the files it
// leaves on disk. One server process and two sign-in tokens are set up first and shared by the
// slots, so documents pile up and tests keep apart through unique names and folders. The small
// helpers build raw multipart requests that can be chunked, cut off or wrongly framed, where an
// ordinary HTTP client would send them properly. Where the client gets no answer, the status is
// read from the server's log. The import limits are tested without the server, by calling the
// import function on a temporary store.
const std::string kBoundary = "AktenhortTestGrenze";

// An archive as bytes; kind is "zip", "tar", "tar.gz" or "rar".
std::string archiveBytes(const QString &kind, const std::vector<ArchiveEntry> &entries)
{
    // The folder goes away with this object on return, so the archive has to be read into memory
    // before that.
    QTemporaryDir work;
    const std::string path = work.filePath("paket." + kind).toStdString();
    // Only three kinds are compared by name. Whatever is not "rar", "zip" or "tar" is written as
    // TAR.GZ.
    const bool written =
        kind == "rar" ? writeStoredRar(path, entries)
        : kind == "zip"
            ? writeArchive(path, ArchiveFormat::Zip, entries)
            : writeArchive(path, kind == "tar" ? ArchiveFormat::Tar : ArchiveFormat::TarGz,
                           entries);
    QFile file(QString::fromStdString(path));
    // An empty string stands for a failure to write or to read back; cutOffUploadImportsNothing
    // tests for it before it compares archives.
    if (!written || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// The import form as a browser sends it: what comes before and after the
// archive's bytes.
std::pair<std::string, std::string> importForm(std::int64_t folder, const QString &fileName)
{
    // Ends at "name=" so that both parts can append their own quoted field name.
    const std::string part = "--" + kBoundary + "\r\nContent-Disposition: form-data; name=";
    // The blank line ends the part's headers, so the archive's bytes must follow at once. The
    // second string starts with the line break that belongs to the closing boundary; without it
    // the boundary would count as archive content.
    return {part + "\"folder_id\"\r\n\r\n" + std::to_string(folder) + "\r\n" + part +
                "\"archive_file\"; filename=\"" + fileName.toStdString() +
                "\"\r\nContent-Type: application/octet-stream\r\n\r\n",
            "\r\n--" + kBoundary + "--\r\n"};
}

// Framing is one header line without its line end, either a Content-Length or a Transfer-Encoding.
// The caller has to make it fit the body it sends, since nothing here checks the two against each
// other.
std::string importHead(const std::string &token, const std::string &framing)
{
    return "POST /mobile/dokumente/import-archiv HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Authorization: Bearer " +
           token + "\r\nContent-Type: multipart/form-data; boundary=" + kBoundary + "\r\n" +
           framing + "\r\nConnection: close\r\n\r\n";
}

// Each chunk is its size in hex, a line break, the bytes and another line break; a chunk of size 0
// ends the body. A body of 250 bytes with a piece of 100 gives chunks headed 64, 64 and 32, then
// 0. A piece of 0 would never end the loop.
std::string chunked(const std::string &body, std::size_t piece)
{
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::string chunk = body.substr(at, piece);
        out += QByteArray::number(qulonglong(chunk.size()), 16).toStdString() + "\r\n" + chunk +
               "\r\n";
    }
    return out + "0\r\n\r\n";
}

// The status of the next request on the server's console from line `from` on.
int loggedStatus(DemoServerProcess &server, int from)
{
    // Without a matching line the capture is empty and toInt() gives 0, which differs from any
    // status expected here, so the comparison in the test fails.
    return server.waitForLine(QStringLiteral("\\] [A-Z]+ /\\S* -> (\\d+)$"), from)
        .captured(1)
        .toInt();
}

// Fills whole 32-bit words only: a size that is not a multiple of 4 would keep up to three zero
// bytes at the end. The generator moves on with each call, so successive calls give different
// content.
std::string randomBytes(QRandomGenerator &random, std::size_t size)
{
    std::string bytes(size, '\0');
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / sizeof(quint32));
    return bytes;
}

} // namespace

// Qt Test runs the slots in the order they are declared, with initTestCase first and
// cleanupTestCase last. A slot ending in _data fills the table of rows for the slot of the same
// name, which then runs once per row.
class DemoServerImportTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void uploadRefusals_data();
    void uploadRefusals();
    void archiveImport_data();
    void archiveImport();
    void rarArchive();
    void importRefusesWhatIsNotAnArchive();
    void requestFraming_data();
    void requestFraming();
    void chunkedArchiveImport();
    void cutOffUploadImportsNothing_data();
    void cutOffUploadImportsNothing();
    void importStopsAtTheEntryLimit();
    void importLimits_data();
    void importLimits();

private:
    // One process serves all slots, and what a test imports stays in it. Tests that compare a
    // whole listing therefore create a folder of their own.
    DemoServerProcess m_server;
    // Tokens of the users anna and jonas, valid for the whole run. Having two lets a test import
    // as one user and look at the result as the other.
    std::string m_admin, m_jonas;
};

void DemoServerImportTest::initTestCase()
{
    QVERIFY(m_server.start());
    m_admin = m_server.signIn("anna");
    m_jonas = m_server.signIn("jonas");
    // When this fails, Qt Test skips the test slots, so none of them runs with an empty token.
    QVERIFY(!m_admin.empty() && !m_jonas.empty());
}

void DemoServerImportTest::cleanupTestCase()
{
    QCOMPARE(m_server.stop(), 0);
}

// The extra column holds JSON fields handed to upload() along with the content. A row with an
// empty error expects success.
void DemoServerImportTest::uploadRefusals_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // 20 * 1024 * 1024 = 20971520. The limit itself is still accepted; the next row, one byte
    // larger, gets 413.
    QTest::newRow("exactly 20 MiB") << qint64(20971520) << "{}" << 200 << "";
    QTest::newRow("one byte more") << qint64(20971521) << "{}" << 413
                                   << "Die Datei ist zu groß. Erlaubt sind höchstens 20 MB.";
    // The first value has a character outside the Base64 alphabet. The others are padding alone,
    // which stays invalid even at the proper length of four.
    for (const char *data : {"ab$=", "=", "==", "===", "===="})
        QTest::addRow("not Base64: %s", data)
            << qint64(0) << QString::fromStdString(Json{{"data", data}}.dump()) << 400
            << "Der Dateiinhalt ist kein gültiges Base64.";
    // A well-formed id without a folder gives 404; a value of the wrong type or range gives 400,
    // as the rows below show.
    QTest::newRow("unknown folder") << qint64(1) << R"({"folder_id":999999})" << 404
                                    << "Der Zielordner existiert nicht (mehr).";
    QTest::newRow("unknown visibility")
        << qint64(1) << R"({"visibility":"geheim"})" << 400 << "Unbekannte Sichtbarkeit „geheim“.";
    QTest::newRow("folder id as text") << qint64(1) << R"({"folder_id":"3"})" << 400
                                       << "Das Feld „folder_id“ muss eine ganze Zahl sein.";
    // Ids beyond the signed 64-bit range must not wrap to negative ones.
    QTest::newRow("largest folder id") << qint64(1) << R"({"folder_id":9223372036854775807})" << 404
                                       << "Der Zielordner existiert nicht (mehr).";
    // 2^63 is one more than the largest signed 64-bit value, so the answer changes from "no such
    // folder" (404) in the row above to "number too large" (400).
    QTest::newRow("folder id 2^63") << qint64(1) << R"({"folder_id":9223372036854775808})" << 400
                                    << "Das Feld „folder_id“ enthält eine zu große Zahl.";
    QTest::newRow("folder id 2^64-1") << qint64(1) << R"({"folder_id":18446744073709551615})" << 400
                                      << "Das Feld „folder_id“ enthält eine zu große Zahl.";
    // The largest signed value still counts as a number: it is looked up and refused as an unknown
    // member. Unlike an unknown folder, that is a 400.
    QTest::newRow("largest member id")
        << qint64(1) << R"({"visibility":"selected","visible_users":[9223372036854775807]})" << 400
        << "Unbekanntes Mitglied (Nr. 9223372036854775807).";
    // The oversized id stands second, so the check has to reach past the first element of the
    // list.
    QTest::newRow("member id 2^64-1")
        << qint64(1) << R"({"visibility":"selected","visible_users":[2,18446744073709551615]})"
        << 400 << "Das Feld „visible_users“ enthält eine zu große Zahl.";
    // The upload succeeds, but uploadRefusals expects the stored name to be the bare "Brief.txt".
    QTest::newRow("path in the name")
        << qint64(1) << R"({"name":"../../etc/Brief.txt"})" << 200 << "";
}

// Sends the given number of bytes under the name Brief.txt and compares status and message
// exactly. Accepted rows must also report the stored name and the full size.
void DemoServerImportTest::uploadRefusals()
{
    QFETCH(qint64, size);
    QFETCH(QString, extra);
    QFETCH(int, status);
    QFETCH(QString, error);
    const Reply reply = upload(m_server, m_admin, "Brief.txt", std::string(std::size_t(size), 'x'),
                               Json::parse(extra.toStdString()));
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.error(), error.toStdString());
    if (status == 200) {
        COMPARE_JSON(reply.data()["original_filename"], Json("Brief.txt"));
        COMPARE_JSON(reply.data()["file_size"], Json(size));
    }
}

// The archive format travels through the table as an int and is cast back to ArchiveFormat in the
// test.
void DemoServerImportTest::archiveImport_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("intoFolder");
    QTest::newRow("zip into a folder") << int(ArchiveFormat::Zip) << "paket.zip" << true;
    QTest::newRow("tgz at the root level") << int(ArchiveFormat::TarGz) << "paket.tgz" << false;
    QTest::newRow("tar.gz into a folder") << int(ArchiveFormat::TarGz) << "paket.tar.gz" << true;
}

void DemoServerImportTest::archiveImport()
{
    QFETCH(int, format);
    QFETCH(QString, fileName);
    QFETCH(bool, intoFolder);

    // Fresh names for each row, since the root level and /tmp are shared with earlier rows and
    // runs. The scan at the end looks for "escape-" and "absolute-", so these parts of the names
    // must stay.
    const std::string escape = uniqueName("escape-") + ".txt";
    const std::string absolute = uniqueName("aktenhort-absolute-") + ".txt";
    const std::string report = uniqueName("Bericht-") + ".txt";
    const std::int64_t limit = 20971520;
    // Nine entries with a known outcome. Four are imported: the report, both entries with paths
    // leading elsewhere, and genau.bin right at the size limit. Three are skipped by type:
    // setup.exe, start.sh and the symbolic link. gross.bin is skipped for one byte too many, and
    // the directory appears in no count.
    const std::vector<ArchiveEntry> entries = {
        ArchiveEntry::directory("Unterlagen/"),
        ArchiveEntry::file("Unterlagen/" + report, "Quartalsbericht"),
        ArchiveEntry::file("../../" + escape, "draußen?"),
        ArchiveEntry::file("/tmp/" + absolute, "absolut"),
        ArchiveEntry::file("setup.exe", "MZ"),
        ArchiveEntry::file("werkzeuge/start.sh", "#!/bin/sh\n"),
        ArchiveEntry::symlink("verweis", "/etc/passwd"),
        ArchiveEntry::file("gross.bin", "", limit + 1),
        ArchiveEntry::file("genau.bin", "", limit),
    };
    QTemporaryDir work;
    const std::string archivePath = work.filePath(fileName).toStdString();
    QVERIFY(writeArchive(archivePath, ArchiveFormat(format), entries));
    QFile archiveFile(QString::fromStdString(archivePath));
    QVERIFY(archiveFile.open(QIODevice::ReadOnly));

    // Stays empty for the row at the root level. The form then has no folder_id field at all, and
    // the same empty value asks for the root listing later.
    std::optional<std::int64_t> folder;
    httplib::MultipartFormDataItems items;
    if (intoFolder) {
        folder = newFolder(m_server, m_admin, uniqueName("Import-"));
        items.push_back({"folder_id", std::to_string(*folder), "", ""});
    }
    items.push_back({"archive_file", archiveFile.readAll().toStdString(), fileName.toStdString(),
                     "application/octet-stream"});
    // Jonas imports into a folder the admin made, and the admin reads the listing afterwards.
    const Reply reply = m_server.postMultipart("/mobile/dokumente/import-archiv", items, m_jonas);
    QVERIFY2(reply.ok(), reply.body.c_str());
    COMPARE_JSON(reply.data()["imported"], Json(4));
    COMPARE_JSON(reply.data()["skipped_type"], Json(3));
    COMPARE_JSON(reply.data()["skipped_size"], Json(1));

    // Only base names arrive, in the chosen folder.
    const Reply listing = m_server.get(listingPath(folder), m_admin);
    // Checked name by name, not as a whole set, because the root level may hold other documents
    // too.
    const auto names = documentNames(listing);
    for (const std::string &name : {report, escape, absolute, std::string("genau.bin")})
        QVERIFY2(names.count(name), name.c_str());
    QVERIFY(!names.count("setup.exe") && !names.count("start.sh") && !names.count("gross.bin"));
    // The loop above has already found this name in the listing, so the id can be read without
    // another check.
    const auto escaped = documentIdIn(listing, escape);
    QCOMPARE(
        m_server.get("/mobile/dokumente/" + std::to_string(*escaped) + "/download", m_jonas).body,
        std::string("draußen?"));

    // Nothing was written outside the store, nor under an archive's name.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/") + QString::fromStdString(absolute)));
    // The scan starts one level above the data folder, so that files written next to it are found
    // as well, hidden ones included.
    QDir top(m_server.dataFolder());
    top.cdUp();
    QDirIterator all(top.path(), QDir::Files | QDir::Hidden | QDir::System,
                     QDirIterator::Subdirectories);
    // Stored files must have a name of 32 lower-case hex digits; a file kept under its name from
    // the archive would not match.
    const QRegularExpression generated(QStringLiteral("^[0-9a-f]{32}$"));
    while (all.hasNext()) {
        const QFileInfo file(all.next());
        QVERIFY2(!file.fileName().contains("escape-") && !file.fileName().contains("absolute-"),
                 qPrintable(file.filePath()));
        if (file.path().endsWith("/files"))
            QVERIFY2(generated.match(file.fileName()).hasMatch(), qPrintable(file.filePath()));
        QVERIFY2(!file.path().endsWith("/tmp"),
                 qPrintable(file.filePath())); // temp archive removed
    }
}

void DemoServerImportTest::rarArchive()
{
    const std::string escape = uniqueName("rar-escape-") + ".txt";
    QTemporaryDir work;
    const std::string path = work.filePath("paket.rar").toStdString();
    // These entries use backslashes as separators. Both paths must be cut down to the base name,
    // "Belege\Quittung.txt" to "Quittung.txt", and the one that climbs upwards is imported under
    // its last part.
    QVERIFY(writeStoredRar(path, {ArchiveEntry::file("Belege\\Quittung.txt", "12,50 EUR"),
                                  ArchiveEntry::file("..\\..\\" + escape, "raus"),
                                  ArchiveEntry::file("setup.exe", "MZ")}));
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::int64_t folder = newFolder(m_server, m_admin, uniqueName("Rar-"));
    const Reply reply = m_server.postMultipart(
        "/mobile/dokumente/import-archiv",
        {{"folder_id", std::to_string(folder), "", ""},
         {"archive_file", file.readAll().toStdString(), "paket.rar", "application/octet-stream"}},
        m_admin);
    QVERIFY2(reply.ok(), reply.body.c_str());
    COMPARE_JSON(reply.data()["imported"], Json(2));
    COMPARE_JSON(reply.data()["skipped_type"], Json(1));
    const auto names = documentNames(m_server.get(listingPath(folder), m_admin));
    // The folder is new, so the whole set can be compared: anything beyond the two text files
    // would fail the test.
    QCOMPARE(names, (std::set<std::string>{"Quittung.txt", escape}));
}

void DemoServerImportTest::importRefusesWhatIsNotAnArchive()
{
    // Text under the name paket.zip is refused, so the file name alone does not make an archive.
    // The new folder lets the test see that nothing was stored.
    const std::int64_t folder = newFolder(m_server, m_admin, uniqueName("Kein-Archiv-"));
    const httplib::MultipartFormDataItems notAnArchive = {
        {"folder_id", std::to_string(folder), "", ""},
        {"archive_file", "Das ist nur Text.", "paket.zip", "application/octet-stream"},
    };
    const Reply refused =
        m_server.postMultipart("/mobile/dokumente/import-archiv", notAnArchive, m_admin);
    QCOMPARE(refused.status, 400);
    QCOMPARE(
        refused.error(),
        std::string(
            "Die Datei ist kein lesbares Archiv. Unterstützt werden ZIP, TAR.GZ, TGZ und RAR."));
    QVERIFY(m_server.get(listingPath(folder), m_admin).data()["dokumente"].empty());

    // A form without the archive_file field is a bad request too, even with a valid folder and
    // token.
    const Reply missing =
        m_server.postMultipart("/mobile/dokumente/import-archiv",
                               {{"folder_id", std::to_string(folder), "", ""}}, m_admin);
    QCOMPARE(missing.status, 400);
    // The same form without a token gets 401, not the 400 for its content: the sign-in is what
    // decides the answer.
    const Reply anonymous = m_server.postMultipart("/mobile/dokumente/import-archiv", notAnArchive);
    QCOMPARE(anonymous.status, 401);
    // The connection is still usable after a refused upload.
    QCOMPARE(m_server.get(listingPath(folder), m_admin).status, 200);
}

// Bodies that cannot be read safely are refused before they are read, and
// the connection is closed after the answer: what the client sends on,
// here a request hidden in the body, is not taken for a request of its own.
void DemoServerImportTest::requestFraming_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body"); // sent once the answer has come
    QTest::addColumn<bool>("endSending");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const QString length = "Die Anfrage muss ihre Länge angeben (Content-Length).";
    const QString invalid = "Die Anfrage ist ungültig.";
    // If the server took these bytes for a request, a second answer would come and the count in
    // requestFraming would be 2.
    const QByteArray hidden = "GET /demo/fault HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // The hidden request as one proper chunk. It has 45 bytes, so the chunk starts with 2d, and
    // the chunk of size 0 follows.
    const QByteArray hiddenChunk =
        QByteArray::number(hidden.size(), 16) + "\r\n" + hidden + "\r\n0\r\n\r\n";
    const QByteArray login = "POST /mobile/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const QByteArray upload = "POST /mobile/dokumente HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // TOKEN is a placeholder that requestFraming replaces with the admin's token. The login and
    // upload heads have none, so their refusals must come without a sign-in.
    const QByteArray archive = "POST /mobile/dokumente/import-archiv HTTP/1.1\r\n"
                               "Host: 127.0.0.1\r\nAuthorization: Bearer TOKEN\r\n"
                               "Content-Type: multipart/form-data; boundary=x\r\n";

    QTest::newRow("POST without a length") << login + "\r\n" << hidden << false << 411 << length;
    QTest::newRow("POST chunked") << login + "Transfer-Encoding: chunked\r\n\r\n"
                                  << hiddenChunk << false << 411 << length;
    // The coding is written with a capital letter here, since its name does not depend on case.
    QTest::newRow("DELETE chunked")
        << QByteArray("DELETE /mobile/auth/logout HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Transfer-Encoding: Chunked\r\n\r\n")
        << hiddenChunk << false << 411 << length;
    QTest::newRow("demo address without a length")
        << QByteArray("POST /demo/fault?mode=off HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << hidden
        << false << 411 << length;
    // Chunked alone is accepted for archives, as chunkedArchiveImport shows. Together with a
    // length it is ambiguous where the body ends, so the request is invalid (400) and not merely
    // lacking a length (411).
    QTest::newRow("length and chunked")
        << archive + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
        << hiddenChunk << false << 400 << invalid;
    // Only plain chunked counts as a usable framing for an archive; with gzip in front the answer
    // is the same 411 as for no length.
    QTest::newRow("archive in another coding")
        << archive + "Transfer-Encoding: gzip, chunked\r\n\r\n"
        << hiddenChunk << false << 411 << length;
    // The two bytes sent would satisfy the first length but not the second. The request is refused
    // for the contradiction.
    QTest::newRow("two lengths") << login + "Content-Length: 2\r\nContent-Length: 80\r\n\r\n"
                                 << QByteArray("{}") << false << 400 << invalid;
    QTest::newRow("negative length") << login + "Content-Length: -1\r\n\r\n"
                                     << QByteArray() << false << 400 << invalid;
    QTest::newRow("length not a number") << login + "Content-Length: 1e9\r\n\r\n"
                                         << QByteArray() << false << 400 << invalid;
    // 32 * 1024 * 1024 = 33554432 is the largest body taken here. A file of exactly 20 MiB fits
    // in, as Base64 turns its 20971520 bytes into 27962028.
    QTest::newRow("one byte beyond 32 MiB")
        << upload + "Content-Length: 33554433\r\n\r\n"
        << QByteArray() << false << 413 << "Die Datei ist zu groß. Erlaubt sind höchstens 20 MB.";
    // 1 GiB is 1073741824 bytes, and this is one more. The import address has its own limit and
    // its own message.
    QTest::newRow("archive beyond 1 GiB")
        << archive + "Content-Length: 1073741825\r\n\r\n"
        << QByteArray() << false << 413 << "Das Archiv ist zu groß. Erlaubt ist höchstens 1 GB.";
    // Lengths that are taken: the server reads, and the body breaks off.
    QTest::newRow("32 MiB, cut off") << upload + "Content-Length: 33554432\r\n\r\n"
                                     << QByteArray() << true << 400 << "";
    // 40 MiB is more than the 32 MiB allowed for an ordinary upload, so being read at all shows
    // that the higher limit applies to archives.
    QTest::newRow("archive of 40 MiB, cut off") << archive + "Content-Length: 41943040\r\n\r\n"
                                                << QByteArray() << true << 400 << "";
}

// Sends the head first and the body as a second piece. The status is checked in the server's log
// for each row, and in the answer only when the client stays connected.
void DemoServerImportTest::requestFraming()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(bool, endSending);
    QFETCH(int, status);
    QFETCH(QString, error);
    std::vector<std::string> pieces{
        head.replace("TOKEN", QByteArray::fromStdString(m_admin)).toStdString()};
    if (!body.isEmpty())
        pieces.push_back(body.toStdString());
    // Marked before the exchange, so that loggedStatus finds the line of this request and not one
    // from an earlier row.
    const int from = m_server.mark();
    const RawAnswers answers = m_server.exchangeRaw(pieces, endSending);
    QCOMPARE(loggedStatus(m_server, from), status);
    if (endSending)
        return; // the server does not answer a client that has gone
    QCOMPARE(answers.first.status, status);
    // An answer can be a JSON object with an error or plain text. Plain text is compared without
    // the white space around it.
    const std::string shown =
        answers.first.json.is_object()
            ? answers.first.error()
            : QString::fromStdString(answers.first.body).trimmed().toStdString();
    QCOMPARE(QString::fromStdString(shown), error);
    // More than one answer would mean that the bytes sent after the head were taken for another
    // request.
    QCOMPARE(answers.count, 1);
}

void DemoServerImportTest::chunkedArchiveImport()
{
    const std::string archive =
        archiveBytes("zip", {ArchiveEntry::file("Kapitel1.txt", "Es war einmal"),
                             ArchiveEntry::file("Kapitel2.txt", "Ende")});
    const std::int64_t folder = newFolder(m_server, m_admin, uniqueName("Gestueckelt-"));
    const auto [before, after] = importForm(folder, "paket.zip");
    // The form and the archive are cut into chunks of 100 bytes together, so chunk borders fall
    // without regard to field headers or archive entries. The server has to join them before it
    // can find either.
    const RawAnswers answers =
        m_server.exchangeRaw({importHead(m_admin, "Transfer-Encoding: chunked") +
                              chunked(before + archive + after, 100)});
    QVERIFY2(answers.first.ok(), answers.first.body.c_str());
    COMPARE_JSON(answers.first.data()["imported"], Json(2));
    QCOMPARE(documentNames(m_server.get(listingPath(folder), m_admin)),
             (std::set<std::string>{"Kapitel1.txt", "Kapitel2.txt"}));
}

void DemoServerImportTest::cutOffUploadImportsNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("betweenEntries");
    // Every kind is cut in both places, since an archive that ends between two entries can look
    // complete to a reader that only follows the entries.
    for (const char *kind : {"zip", "tar", "tar.gz", "rar"}) {
        QTest::addRow("%s, cut inside an entry", kind) << kind << false;
        QTest::addRow("%s, cut between entries", kind) << kind << true;
    }
}

void DemoServerImportTest::cutOffUploadImportsNothing()
{
    QFETCH(QString, kind);
    QFETCH(bool, betweenEntries);
    // Content that does not compress: every part of the archive stays about
    // where the entry's bytes are.
    QRandomGenerator random(20240229);
    std::vector<ArchiveEntry> entries;
    for (const char *name : {"eins.bin", "zwei.bin", "drei.bin"})
        entries.push_back(ArchiveEntry::file(name, randomBytes(random, 64 * 1024)));
    const std::string whole = archiveBytes(kind, entries);
    // Same content as the first two entries of the whole archive, so both files should run alike
    // up to where the third begins.
    const std::string firstTwo = archiveBytes(kind, {entries[0], entries[1]});
    QVERIFY(!whole.empty() && !firstTwo.empty());
    // Where the archive of the first two entries parts from the whole one:
    // there the third entry begins.
    const auto between = std::size_t(
        std::mismatch(firstTwo.begin(), firstTwo.end(), whole.begin(), whole.end()).first -
        firstTwo.begin());
    // Two entries of 64 KiB make 131072 bytes of content. A difference before 102400 would mean
    // that the archives part too early, and the cut would not be where the row says.
    QVERIFY2(between > 100 * 1024, std::to_string(between).c_str());
    // Inside an entry means halfway through the rest. With a split at 131000 and 197000 bytes in
    // all, the cut falls at 131000 + 33000 = 164000, within the third entry.
    const std::size_t cut = betweenEntries ? between : between + (whole.size() - between) / 2;

    const std::int64_t folder = newFolder(m_server, m_admin, uniqueName("Abbruch-"));
    const auto [before, after] = importForm(folder, "paket." + kind);
    // The length announced is that of the whole form, so the server can tell that the shortened
    // upload is incomplete.
    const std::string head = importHead(
        m_admin, "Content-Length: " + std::to_string(before.size() + whole.size() + after.size()));
    const int from = m_server.mark();
    m_server.exchangeRaw({head + before + whole.substr(0, cut)}, true);
    QCOMPARE(loggedStatus(m_server, from), 400);
    // The first two entries had arrived in full, yet not even they may be imported.
    QVERIFY(m_server.get(listingPath(folder), m_admin).data()["dokumente"].empty());

    // The same upload in full brings all three.
    const RawAnswers full = m_server.exchangeRaw({head + before + whole + after});
    QVERIFY2(full.first.ok(), full.first.body.c_str());
    COMPARE_JSON(full.first.data()["imported"], Json(3));
}

void DemoServerImportTest::importStopsAtTheEntryLimit()
{
    std::vector<ArchiveEntry> entries{ArchiveEntry::directory("Stapel/")};
    // Three files more than one import takes. The numbers are padded to four digits, from
    // Blatt-0001 to Blatt-1003, so every name is different.
    for (int i = 1; i <= 1003; ++i)
        entries.push_back(ArchiveEntry::file(
            QStringLiteral("Stapel/Blatt-%1.txt").arg(i, 4, 10, QChar('0')).toStdString(), "x"));
    const std::int64_t folder = newFolder(m_server, m_admin, uniqueName("Stapel-"));
    const Reply reply = m_server.postMultipart(
        "/mobile/dokumente/import-archiv",
        {{"folder_id", std::to_string(folder), "", ""},
         {"archive_file", archiveBytes("zip", entries), "stapel.zip", "application/zip"}},
        m_admin);
    QVERIFY2(reply.ok(), reply.body.c_str());
    // Compares the whole object, so an additional field would fail as well. 1000 + 3 accounts for
    // all the files; the directory entry is not counted.
    COMPARE_JSON(reply.data(), Json({{"imported", 1000},
                                     {"skipped_type", 0},
                                     {"skipped_size", 0},
                                     {"skipped_other", 3},
                                     {"incomplete", true}}));
    const Reply listing = m_server.get(listingPath(folder, 1), m_admin);
    COMPARE_JSON(listing.data()["total"], Json(1000));
}

// The limits of one import, with small numbers: the content written, the
// entries, and what is passed over to reach later entries.
void DemoServerImportTest::importLimits_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<int>("entries");
    QTest::addColumn<qint64>("written");
    QTest::addColumn<qint64>("scanned");
    QTest::addColumn<int>("imported");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<bool>("incomplete");
    // 10 + 20 + 30 = 60 meets the limit exactly and still counts as complete.
    QTest::newRow("written exactly up to the limit")
        << QList<int>{10, 20, 30} << 1000 << qint64(60) << qint64(1000) << 3 << 0 << false;
    // 10 + 20 are written, and 31 more would make 61. The last entry would fit with its single
    // byte, but after the limit is passed it is only counted: two imported, two skipped.
    QTest::newRow("written limit passed, later entries only counted")
        << QList<int>{10, 20, 31, 1} << 1000 << qint64(60) << qint64(1000) << 2 << 2 << true;
    // The archive also has a directory entry. It must not use up one of the three places, or the
    // last file would be missing.
    QTest::newRow("exactly as many entries as allowed")
        << QList<int>{1, 1, 1} << 3 << qint64(1000) << qint64(1000) << 3 << 0 << false;
    QTest::newRow("more entries than allowed")
        << QList<int>{1, 1, 1, 1, 1} << 3 << qint64(1000) << qint64(1000) << 3 << 2 << true;
    // The sizes reach 10 + 10 + 50 = 70 at the third entry, above 60. That one is counted as
    // skipped, but the fourth is not counted at all, so the result names only three of four files.
    QTest::newRow("passing over too much stops the counting")
        << QList<int>{10, 10, 50, 10} << 1000 << qint64(1000) << qint64(60) << 2 << 1 << true;
}

void DemoServerImportTest::importLimits()
{
    QFETCH(QList<int>, sizes);
    QFETCH(int, entries);
    QFETCH(qint64, written);
    QFETCH(qint64, scanned);
    QFETCH(int, imported);
    QFETCH(int, skipped);
    QFETCH(bool, incomplete);

    QTemporaryDir work;
    std::vector<ArchiveEntry> content{ArchiveEntry::directory("Ordner/")};
    for (int i = 0; i < sizes.size(); ++i)
        content.push_back(ArchiveEntry::file("Ordner/" + std::to_string(i) + ".txt",
                                             std::string(std::size_t(sizes[i]), 'a')));
    const std::string path = work.filePath("grenzen.tar.gz").toStdString();
    QVERIFY(writeArchive(path, ArchiveFormat::TarGz, content));
    // A store of its own in the temporary folder, so the test needs neither the server nor its
    // full-sized limits.
    demo::Store store(work.filePath("data").toStdString());
    demo::User owner;
    owner.username = "eigner";
    const std::int64_t ownerId = store.addUser(owner);

    // The limits are given by position: entries, written, scanned. The last two have the same
    // type, so swapping them would compile and only show in the results.
    const demo::ImportResult result =
        demo::importArchive(path, store, std::nullopt, ownerId, {entries, written, scanned});
    QCOMPARE(result.imported, imported);
    QCOMPARE(result.skippedOther, skipped);
    // All files are small .txt files, so anything skipped must come from the limits under test.
    QCOMPARE(result.skippedType + result.skippedSize, 0);
    QCOMPARE(result.incomplete, incomplete);
}

QTEST_GUILESS_MAIN(DemoServerImportTest)
#include "demo_server_import_test.moc"
