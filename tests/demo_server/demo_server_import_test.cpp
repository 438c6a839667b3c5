// What comes into the demo server: uploads and their limits, and archives
// unpacked into folders, never outside its own storage.
#include "archive_fixtures.h"
#include "demo_server_process.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace demotest;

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

private:
    DemoServerProcess m_server;
    std::string m_admin, m_jonas;
};

void DemoServerImportTest::initTestCase()
{
    QVERIFY(m_server.start());
    m_admin = m_server.signIn("anna");
    m_jonas = m_server.signIn("jonas");
    QVERIFY(!m_admin.empty() && !m_jonas.empty());
}

void DemoServerImportTest::cleanupTestCase()
{
    QCOMPARE(m_server.stop(), 0);
}

void DemoServerImportTest::uploadRefusals_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("exactly 20 MiB") << qint64(20971520) << "{}" << 200 << "";
    QTest::newRow("one byte more") << qint64(20971521) << "{}" << 413
                                   << "Die Datei ist zu groß. Erlaubt sind höchstens 20 MB.";
    for (const char *data : {"ab$=", "=", "==", "===", "===="})
        QTest::addRow("not Base64: %s", data)
            << qint64(0) << QString::fromStdString(Json{{"data", data}}.dump()) << 400
            << "Der Dateiinhalt ist kein gültiges Base64.";
    QTest::newRow("unknown folder") << qint64(1) << R"({"folder_id":999999})" << 404
                                    << "Der Zielordner existiert nicht (mehr).";
    QTest::newRow("unknown visibility")
        << qint64(1) << R"({"visibility":"geheim"})" << 400 << "Unbekannte Sichtbarkeit „geheim“.";
    QTest::newRow("folder id as text") << qint64(1) << R"({"folder_id":"3"})" << 400
                                       << "Das Feld „folder_id“ muss eine ganze Zahl sein.";
    // Ids beyond the signed 64-bit range must not wrap to negative ones.
    QTest::newRow("largest folder id") << qint64(1) << R"({"folder_id":9223372036854775807})" << 404
                                       << "Der Zielordner existiert nicht (mehr).";
    QTest::newRow("folder id 2^63") << qint64(1) << R"({"folder_id":9223372036854775808})" << 400
                                    << "Das Feld „folder_id“ enthält eine zu große Zahl.";
    QTest::newRow("folder id 2^64-1") << qint64(1) << R"({"folder_id":18446744073709551615})" << 400
                                      << "Das Feld „folder_id“ enthält eine zu große Zahl.";
    QTest::newRow("largest member id")
        << qint64(1) << R"({"visibility":"selected","visible_users":[9223372036854775807]})" << 400
        << "Unbekanntes Mitglied (Nr. 9223372036854775807).";
    QTest::newRow("member id 2^64-1")
        << qint64(1) << R"({"visibility":"selected","visible_users":[2,18446744073709551615]})"
        << 400 << "Das Feld „visible_users“ enthält eine zu große Zahl.";
    QTest::newRow("path in the name")
        << qint64(1) << R"({"name":"../../etc/Brief.txt"})" << 200 << "";
}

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

    const std::string escape = uniqueName("escape-") + ".txt";
    const std::string absolute = uniqueName("aktenhort-absolute-") + ".txt";
    const std::string report = uniqueName("Bericht-") + ".txt";
    const std::int64_t limit = 20971520;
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

    std::optional<std::int64_t> folder;
    httplib::MultipartFormDataItems items;
    if (intoFolder) {
        folder = newFolder(m_server, m_admin, uniqueName("Import-"));
        items.push_back({"folder_id", std::to_string(*folder), "", ""});
    }
    items.push_back({"archive_file", archiveFile.readAll().toStdString(), fileName.toStdString(),
                     "application/octet-stream"});
    const Reply reply = m_server.postMultipart("/mobile/dokumente/import-archiv", items, m_jonas);
    QVERIFY2(reply.ok(), reply.body.c_str());
    COMPARE_JSON(reply.data()["imported"], Json(4));
    COMPARE_JSON(reply.data()["skipped_type"], Json(3));
    COMPARE_JSON(reply.data()["skipped_size"], Json(1));

    // Only base names arrive, in the chosen folder.
    const Reply listing = m_server.get(listingPath(folder), m_admin);
    const auto names = documentNames(listing);
    for (const std::string &name : {report, escape, absolute, std::string("genau.bin")})
        QVERIFY2(names.count(name), name.c_str());
    QVERIFY(!names.count("setup.exe") && !names.count("start.sh") && !names.count("gross.bin"));
    const auto escaped = documentIdIn(listing, escape);
    QCOMPARE(
        m_server.get("/mobile/dokumente/" + std::to_string(*escaped) + "/download", m_jonas).body,
        std::string("draußen?"));

    // Nothing was written outside the store, nor under an archive's name.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/") + QString::fromStdString(absolute)));
    QDir top(m_server.dataFolder());
    top.cdUp();
    QDirIterator all(top.path(), QDir::Files | QDir::Hidden | QDir::System,
                     QDirIterator::Subdirectories);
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
    QCOMPARE(names, (std::set<std::string>{"Quittung.txt", escape}));
}

void DemoServerImportTest::importRefusesWhatIsNotAnArchive()
{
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

    const Reply missing =
        m_server.postMultipart("/mobile/dokumente/import-archiv",
                               {{"folder_id", std::to_string(folder), "", ""}}, m_admin);
    QCOMPARE(missing.status, 400);
    const Reply anonymous = m_server.postMultipart("/mobile/dokumente/import-archiv", notAnArchive);
    QCOMPARE(anonymous.status, 401);
    // The connection is still usable after a refused upload.
    QCOMPARE(m_server.get(listingPath(folder), m_admin).status, 200);
}

QTEST_GUILESS_MAIN(DemoServerImportTest)
#include "demo_server_import_test.moc"
