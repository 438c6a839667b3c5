// The demo server's folders, documents, visibility, document passwords and
// versions, over real sockets.
#include "demo_server_process.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <set>

using namespace demotest;

// Runs one demo server process for the whole test class and talks to it with the tokens of three
// accounts: an administrator and two ordinary members. The sign-ins and the numeric id of one
// member are fetched once before the first test and then only read. Documents and folders made by
// one test stay on the server for the next, so the tests create fresh folders, use unique names or
// follow ids wherever leftovers could disturb a check. Functions ending in _data supply the rows
// that Qt Test feeds, one at a time, to the function of the same name.
class DemoServerDocumentsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test runs the slots in the order they are declared. This one compares the root's folder
    // names exactly, so it has to stay ahead of the tests that create folders without a parent.
    void listingInServerForm();
    void pagingWithLimitAndOffset();
    void largeFolderFillsTwoPages();
    void foldersOnEveryPage();
    void visibility_data();
    void visibility();
    void documentPasswords_data();
    void documentPasswords();
    void documentPasswordsAreNotStoredInClear();
    void versionsKeepTheHistory();
    void whoMayAddVersions_data();
    void whoMayAddVersions();
    void deletingAFolderMovesItsContentUp();
    void duplicateFolderNames_data();
    void duplicateFolderNames();
    void deletingDocuments();

private:
    std::string tokenOf(const QString &who) const;

    DemoServerProcess m_server;
    std::string m_admin, m_jonas, m_accounting;
    // Zero means not found; initTestCase refuses to go on with it.
    std::int64_t m_jonasId = 0;
};

void DemoServerDocumentsTest::initTestCase()
{
    QVERIFY(m_server.start());
    m_admin = m_server.signIn("anna");
    m_jonas = m_server.signIn("jonas");
    m_accounting = m_server.signIn("buchhaltung");
    QVERIFY(!m_admin.empty() && !m_jonas.empty() && !m_accounting.empty());
    // signIn hands back a token but no user id, so the id needed for "visible_users" is looked up
    // by e-mail address in the member list. An account beyond the first 200 entries would not be
    // found and would fail the check below.
    const Reply members = m_server.get("/mobile/mitglieder?status=nur_accounts&limit=200", m_admin);
    for (const Json &member : members.data()["members"])
        if (member["email"] == "jonas.weber@lindenhof.example")
            m_jonasId = member["user_id"];
    QVERIFY(m_jonasId > 0);
}

void DemoServerDocumentsTest::cleanupTestCase()
{
    QCOMPARE(m_server.stop(), 0);
}

// Any name other than "anna" and "jonas" yields the accounting token, so the data rows must spell
// these two exactly.
std::string DemoServerDocumentsTest::tokenOf(const QString &who) const
{
    return who == "anna" ? m_admin : who == "jonas" ? m_jonas : m_accounting;
}

void DemoServerDocumentsTest::listingInServerForm()
{
    const Reply root = m_server.get(listingPath(std::nullopt), m_admin);
    QVERIFY2(root.ok(), root.body.c_str());
    std::vector<std::string> folders;
    for (const Json &folder : root.data()["ordner"]) {
        QVERIFY(folder["id"].is_number_integer());
        folders.push_back(folder["name"]);
    }
    // Comparing vectors checks the order as well as the names: the folders have to arrive sorted.
    QCOMPARE(folders, (std::vector<std::string>{"Fotos", "Personal", "Protokolle", "Rechnungen",
                                                "Verträge"}));

    // Anchored at both ends, with exactly six fractional digits and a literal Z:
    // 2024-03-01T09:05:00.000000Z passes, while a time with milliseconds or an offset such as
    // +01:00 does not.
    const QRegularExpression iso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z$"));
    // Without this check an empty list would skip the loop below and pass.
    QVERIFY(!root.data()["dokumente"].empty());
    for (const Json &d : root.data()["dokumente"]) {
        QVERIFY(d["id"].is_number_integer());
        QVERIFY(d["original_filename"].is_string());
        QVERIFY(d["file_size"].is_number_integer());
        QVERIFY(d["mime_type"].is_string());
        // The key may hold null but no other type besides a string.
        QVERIFY(d["description"].is_string() || d["description"].is_null());
        QVERIFY(iso.match(QString::fromStdString(d["created_at"])).hasMatch());
        QVERIFY(d["folder_id"].is_null());
        QVERIFY(d["visibility"].is_string());
        QVERIFY(d["has_password"].is_boolean());
    }

    // Inside a folder every document names that folder.
    const auto photos = folderIdIn(root, "Fotos");
    const Reply inside = m_server.get(listingPath(photos), m_admin);
    COMPARE_JSON(inside.data()["dokumente"][0]["folder_id"], Json(*photos));
    COMPARE_JSON(inside.data()["dokumente"][0]["mime_type"], Json("image/png"));
}

void DemoServerDocumentsTest::pagingWithLimitAndOffset()
{
    const auto invoices =
        folderIdIn(m_server.get(listingPath(std::nullopt), m_admin), "Rechnungen");
    const auto year = folderIdIn(m_server.get(listingPath(invoices), m_admin), "2024");
    // Covers both lookups: if "Rechnungen" were missing, its empty optional would make the second
    // request list the root, where "2024" is not expected either.
    QVERIFY(year);
    const Reply all = m_server.get(listingPath(year), m_admin);
    const auto total = all.data()["dokumente"].size();
    // With at least 30 documents the loop below reads three pages or more.
    QVERIFY(total >= 30);
    COMPARE_JSON(all.data()["total"], Json(total));

    std::set<std::string> seen;
    // For 34 documents the offsets are 0, 10, 20 and 30, and the pages must hold 10, 10, 10 and 4
    // entries.
    for (std::size_t offset = 0; offset < total; offset += 10) {
        const Reply page = m_server.get(listingPath(year, 10, int(offset)), m_admin);
        QCOMPARE(page.data()["dokumente"].size(), std::min<std::size_t>(10, total - offset));
        // insert reports false for a name already seen, so a document that turns up on two pages
        // fails here. This relies on the file names in the folder being distinct.
        for (const auto &name : documentNames(page))
            QVERIFY2(seen.insert(name).second, name.c_str());
    }
    // No page repeated a name, and equality with the unpaged listing shows that none was skipped.
    QCOMPARE(seen, documentNames(all));
    // A limit of zero is refused as a bad request; it means neither "no limit" nor an empty page.
    QCOMPARE(m_server.get(listingPath(year, 0), m_admin).status, 400);
}

// The sample receipts: more documents than one page of 200 holds.
void DemoServerDocumentsTest::largeFolderFillsTwoPages()
{
    const auto invoices =
        folderIdIn(m_server.get(listingPath(std::nullopt), m_admin), "Rechnungen");
    const auto receipts = folderIdIn(m_server.get(listingPath(invoices), m_admin), "Belege 2023");
    QVERIFY(receipts);

    const Reply first = m_server.get(listingPath(receipts, 200, 0), m_admin);
    const Reply second = m_server.get(listingPath(receipts, 200, 200), m_admin);
    // An offset equal to the total is still a valid request: it succeeds with an empty list and
    // reports the full total.
    const Reply beyond = m_server.get(listingPath(receipts, 200, 250), m_admin);
    for (const Reply *page : {&first, &second, &beyond}) {
        QVERIFY2(page->ok(), page->body.c_str());
        COMPARE_JSON(page->data()["total"], Json(250));
        COMPARE_JSON(page->data()["ordner"], Json::array());
    }
    QCOMPARE(first.data()["dokumente"].size(), std::size_t(200));
    QCOMPARE(second.data()["dokumente"].size(), std::size_t(50));
    QCOMPARE(beyond.data()["dokumente"].size(), std::size_t(0));

    // Starts from the 200 names of the first page; adding the 50 of the second without a clash has
    // to give 250.
    std::set<std::string> names = documentNames(first);
    for (const auto &name : documentNames(second))
        QVERIFY2(names.insert(name).second, name.c_str());
    QCOMPARE(names.size(), std::size_t(250));
    QVERIFY(names.count("Beleg_2023-001_Schluessel.pdf"));
    QVERIFY(names.count("Beleg_2023-250_Buerobedarf.pdf"));
    // Newest first: the last receipt of the year opens the first page.
    COMPARE_JSON(first.data()["dokumente"][0]["original_filename"],
                 Json("Beleg_2023-250_Buerobedarf.pdf"));
}

// Limit and offset page the documents only: every page lists all
// sub-folders, and "total" counts documents.
void DemoServerDocumentsTest::foldersOnEveryPage()
{
    // The root also collects uploads from other tests, so its size is read here instead of being
    // written down as a fixed number.
    const Reply whole = m_server.get(listingPath(std::nullopt), m_admin);
    const auto documents = whole.data()["dokumente"].size();
    // Offset 1 below must still land on a document, which takes at least two.
    QVERIFY(documents >= 2);
    // Covers the first document, the second, the position just past the end and one well beyond
    // it. With 3 documents the offsets are 0, 1, 3 and 8, and the pages hold 1, 1, 0 and 0
    // documents.
    for (const int offset : {0, 1, int(documents), int(documents) + 5}) {
        const Reply page = m_server.get(listingPath(std::nullopt, 1, offset), m_admin);
        COMPARE_JSON(page.data()["ordner"], whole.data()["ordner"]);
        COMPARE_JSON(page.data()["total"], Json(documents));
        QCOMPARE(page.data()["dokumente"].size(), std::size_t(offset < int(documents) ? 1 : 0));
    }
}

// Uploader and reader are separate columns because access can come from being the administrator,
// from having uploaded the document or from being chosen. "chooseJonas" takes effect only together
// with "selected".
void DemoServerDocumentsTest::visibility_data()
{
    QTest::addColumn<QString>("uploader");
    QTest::addColumn<QString>("visibility");
    QTest::addColumn<bool>("chooseJonas");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("visible");

    QTest::newRow("all, member") << "anna"
                                 << "all" << false << "jonas" << true;
    QTest::newRow("admin, member") << "anna"
                                   << "admin" << false << "jonas" << false;
    // Jonas uploads here so that Anna's access can come only from her being an administrator, not
    // from owning the document.
    QTest::newRow("admin, admin") << "jonas"
                                  << "admin" << false << "anna" << true;
    // The uploader keeps access to a document that is otherwise for administrators only.
    QTest::newRow("admin, member who uploaded it") << "jonas"
                                                   << "admin" << false << "jonas" << true;
    QTest::newRow("admin, other member") << "jonas"
                                         << "admin" << false << "buchhaltung" << false;
    QTest::newRow("selected, chosen member") << "anna"
                                             << "selected" << true << "jonas" << true;
    QTest::newRow("selected, other member") << "anna"
                                            << "selected" << true << "buchhaltung" << false;
    // An empty selection hides the document from members; it is not read as "everyone".
    QTest::newRow("selected, nobody chosen") << "anna"
                                             << "selected" << false << "jonas" << false;
    // Nobody is chosen and Anna did not upload it, yet as administrator she still sees it.
    QTest::newRow("selected, admin") << "jonas"
                                     << "selected" << false << "anna" << true;
}

// Checks one rule at three places: the folder listing, the download and the version history must
// agree on whether the reader may see the document.
void DemoServerDocumentsTest::visibility()
{
    QFETCH(QString, uploader);
    QFETCH(QString, visibility);
    QFETCH(bool, chooseJonas);
    QFETCH(QString, reader);
    QFETCH(bool, visible);

    // Each row gets its own folder because the listing is searched by file name; a "Notiz.txt"
    // left by an earlier row would otherwise be found in place of this one.
    const std::int64_t folder = newFolder(m_server, m_admin, uniqueName("Sicht-"));
    Json extra = {{"visibility", visibility.toStdString()}, {"folder_id", folder}};
    // The list of users is sent only with "selected", and it is sent even when empty.
    if (visibility == "selected")
        extra["visible_users"] = chooseJonas ? Json::array({m_jonasId}) : Json::array();
    const Reply uploaded = upload(m_server, tokenOf(uploader), "Notiz.txt", "vertraulich", extra);
    QVERIFY2(uploaded.ok(), uploaded.body.c_str());
    const std::int64_t id = uploaded.data()["id"];

    const Reply listing = m_server.get(listingPath(folder), tokenOf(reader));
    QCOMPARE(documentIdIn(listing, "Notiz.txt").has_value(), visible);
    const Reply download =
        m_server.get("/mobile/dokumente/" + std::to_string(id) + "/download", tokenOf(reader));
    // A hidden document answers 404 and not 403, the same status a deleted document gives, so the
    // reply does not reveal that it exists.
    QCOMPARE(download.status, visible ? 200 : 404);
    if (visible)
        QCOMPARE(download.body, std::string("vertraulich"));
    const Reply versions =
        m_server.get("/mobile/dokumente/" + std::to_string(id) + "/versions", tokenOf(reader));
    QCOMPARE(versions.status, visible ? 200 : 404);
}

void DemoServerDocumentsTest::documentPasswords_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::newRow("no password") << "" << 401;
    // An empty password counts as none given, hence 401; 403 is kept for a password that was given
    // but is wrong.
    QTest::newRow("empty password") << "?doc_password=" << 401;
    QTest::newRow("wrong password") << "?doc_password=geheim" << 403;
    // In the query a plus sign stands for a blank and %26 for an ampersand, so this decodes to
    // "Geheim 1&2". A bare ampersand would end the parameter after "Geheim 1".
    QTest::newRow("right password, encoded") << "?doc_password=Geheim+1%262" << 200;
}

void DemoServerDocumentsTest::documentPasswords()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    // Each row uploads another document under the same name, so the path is built from the
    // returned id.
    const Reply uploaded =
        upload(m_server, m_jonas, "Tresor.txt", "Inhalt", {{"doc_password", "Geheim 1&2"}});
    QVERIFY2(uploaded.ok(), uploaded.body.c_str());
    COMPARE_JSON(uploaded.data()["has_password"], Json(true));
    const std::string path =
        "/mobile/dokumente/" + std::to_string(uploaded.data()["id"].get<int>()) + "/download";

    // Jonas uploaded the document and Anna reads it: being an administrator does not spare her the
    // password.
    const Reply reply = m_server.get(path + query.toStdString(), m_admin);
    QCOMPARE(reply.status, status);
    if (status == 200) {
        QCOMPARE(reply.body, std::string("Inhalt"));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that lets a charset follow the type.
        QVERIFY(reply.contentType.rfind("text/plain", 0) == 0);
    } else {
        QVERIFY(!reply.ok());
    }
}

void DemoServerDocumentsTest::documentPasswordsAreNotStoredInClear()
{
    // A unique password makes sure that a hit in the files stems from this upload and not from
    // sample data that happens to contain the same word.
    const std::string password = uniqueName("Klartext-");
    QVERIFY(
        upload(m_server, m_admin, "Geschuetzt.pdf", "%PDF-1.4", {{"doc_password", password}}).ok());
    QDirIterator files(m_server.dataFolder(), QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(QByteArray::fromStdString(password)),
                 qPrintable(file.fileName()));
        ++checked;
    }
    // If the data folder were empty or the path wrong, the loop would find nothing and the test
    // would pass without having looked at a file.
    QVERIFY(checked > 0);

    // The sample document's password, told on the console, opens it.
    const auto match =
        m_server.waitForLine(QStringLiteral("Dokument-Passwort von „(.+)“: (\\S+)$"));
    // The first capture is the file name between the quotation marks, used below to find the
    // document; the second is the password, a run of characters without blanks at the end of the
    // line.
    QVERIFY(match.hasMatch());
    const auto contracts = folderIdIn(m_server.get(listingPath(std::nullopt), m_jonas), "Verträge");
    const auto leases = folderIdIn(m_server.get(listingPath(contracts), m_jonas), "Mietverträge");
    const auto id =
        documentIdIn(m_server.get(listingPath(leases), m_jonas), match.captured(1).toStdString());
    QVERIFY(id);
    // The password is put into the query as printed, so it must consist of characters that need no
    // percent-encoding.
    const Reply pdf = m_server.get("/mobile/dokumente/" + std::to_string(*id) +
                                       "/download?doc_password=" + match.captured(2).toStdString(),
                                   m_jonas);
    QCOMPARE(pdf.status, 200);
    QCOMPARE(pdf.contentType, std::string("application/pdf"));
    QVERIFY(pdf.body.rfind("%PDF-", 0) == 0);
}

void DemoServerDocumentsTest::versionsKeepTheHistory()
{
    const Reply first = upload(m_server, m_jonas, "Plan.txt", "v1");
    QVERIFY(first.ok());
    const std::string base = "/mobile/dokumente/" + std::to_string(first.data()["id"].get<int>());

    // "v2!" is three bytes long while "v1" and "v3" have two, so the file size of 3 checked below
    // can belong only to this version.
    const Reply second = m_server.post(
        base + "/versions",
        {{"name", "Plan_neu.txt"}, {"data", base64("v2!")}, {"note", "Zahlen ergänzt"}}, m_admin);
    QVERIFY2(second.ok(), second.body.c_str());
    COMPARE_JSON(second.data()["version"], Json(2));
    // Sent without a note, which the history must report as null.
    const Reply third = m_server.post(base + "/versions",
                                      {{"name", "Plan_neu.txt"}, {"data", base64("v3")}}, m_jonas);
    COMPARE_JSON(third.data()["version"], Json(3));

    const Reply history = m_server.get(base + "/versions", m_jonas);
    QVERIFY(history.ok());
    // The newest version comes first: index 0 is version 3 and index 2 the original upload.
    const Json &versions = history.data()["versions"];
    QCOMPARE(versions.size(), std::size_t(3));
    COMPARE_JSON(versions[0]["version_number"], Json(3));
    COMPARE_JSON(versions[0]["note"], Json(nullptr));
    COMPARE_JSON(versions[1]["note"], Json("Zahlen ergänzt"));
    // Each entry names whoever added that version, here the administrator, and not the uploader of
    // the document.
    COMPARE_JSON(versions[1]["username"], Json("Anna Schmidt"));
    COMPARE_JSON(versions[1]["original_filename"], Json("Plan_neu.txt"));
    COMPARE_JSON(versions[1]["file_size"], Json(3));
    COMPARE_JSON(versions[2]["username"], Json("Jonas Weber"));
    // Older entries keep the file name they were uploaded with, even after the document took a new
    // one.
    COMPARE_JSON(versions[2]["original_filename"], Json("Plan.txt"));

    // The document now is its newest version.
    QCOMPARE(m_server.get(base + "/download", m_jonas).body, std::string("v3"));
    // The listing shows the document under the name of its newest version, no longer as
    // "Plan.txt".
    QVERIFY(documentIdIn(m_server.get(listingPath(std::nullopt), m_jonas), "Plan_neu.txt"));
    // Asked as administrator, so a lack of rights cannot be the cause of the refusal; the 404
    // comes from an id no document has.
    QCOMPARE(
        m_server.post("/mobile/dokumente/999999/versions", {{"name", "x"}, {"data", ""}}, m_admin)
            .status,
        404);
}

// The same people as for deleting; no document password is asked, as the
// call carries none.
void DemoServerDocumentsTest::whoMayAddVersions_data()
{
    QTest::addColumn<QString>("adder");
    QTest::addColumn<bool>("withPassword");
    QTest::addColumn<int>("status");
    // Three people, each with and without a document password, make six rows. The expected status
    // depends on the person alone.
    for (const bool withPassword : {false, true}) {
        const char *password = withPassword ? ", document password" : "";
        // addRow formats its name like printf, which keeps the rows apart: "uploader" and
        // "uploader, document password".
        QTest::addRow("uploader%s", password) << "jonas" << withPassword << 200;
        QTest::addRow("administrator%s", password) << "anna" << withPassword << 200;
        QTest::addRow("other member%s", password) << "buchhaltung" << withPassword << 403;
    }
}

void DemoServerDocumentsTest::whoMayAddVersions()
{
    QFETCH(QString, adder);
    QFETCH(bool, withPassword);
    QFETCH(int, status);
    const Json extra = withPassword ? Json{{"doc_password", "Geheim"}} : Json::object();
    const Reply uploaded = upload(m_server, m_jonas, "Entwurf.txt", "v1", extra);
    QVERIFY2(uploaded.ok(), uploaded.body.c_str());
    const std::string base =
        "/mobile/dokumente/" + std::to_string(uploaded.data()["id"].get<int>());

    const Reply added = m_server.post(
        base + "/versions", {{"name", "Entwurf.txt"}, {"data", base64("v2")}}, tokenOf(adder));
    QCOMPARE(added.status, status);
    if (status == 403)
        QCOMPARE(added.error(),
                 std::string("Nur Administratoren und wer das Dokument hochgeladen hat,"
                             " dürfen neue Versionen hochladen."));
    // Read as administrator so that the count does not depend on the adder's rights. A refused
    // call must leave the single original version, an accepted one makes two.
    const Reply history = m_server.get(base + "/versions", m_admin);
    QCOMPARE(history.data()["versions"].size(), std::size_t(status == 200 ? 2 : 1));
}

// The parent holds "Kartons" and the doomed folder, which holds "Liste.txt" and a second "Kartons"
// with "Tief.txt" inside. Deleting the doomed folder lifts its direct content one level, where the
// two "Kartons" meet.
void DemoServerDocumentsTest::deletingAFolderMovesItsContentUp()
{
    const std::string moving = uniqueName("Umzug-");
    const std::int64_t parent = newFolder(m_server, m_admin, uniqueName("Haus-"));
    newFolder(m_server, m_admin, "Kartons", parent);
    const std::int64_t doomed = newFolder(m_server, m_admin, moving, parent);
    const std::int64_t child = newFolder(m_server, m_admin, "Kartons", doomed);
    // An id of zero counts as a failed creation.
    QVERIFY(parent && doomed && child);
    QVERIFY(upload(m_server, m_admin, "Liste.txt", "1", {{"folder_id", doomed}}).ok());
    QVERIFY(upload(m_server, m_admin, "Tief.txt", "2", {{"folder_id", child}}).ok());

    const std::string path = "/mobile/dokumente/ordner/" + std::to_string(doomed);
    // The member tries first, while the folder still exists; after the deletion the answer would
    // be 404 and say nothing about rights.
    const Reply byMember = m_server.del(path, m_jonas);
    QCOMPARE(byMember.status, 403);
    QCOMPARE(byMember.error(), std::string("Nur Administratoren dürfen Ordner löschen."));

    QVERIFY(m_server.del(path, m_admin).ok());
    const Reply up = m_server.get(listingPath(parent), m_admin);
    QVERIFY(documentIdIn(up, "Liste.txt"));
    QVERIFY(!folderIdIn(up, moving));
    QVERIFY(folderIdIn(up, "Kartons"));
    // The folder already in the parent keeps its name, and the one moving in gets the suffix.
    // Comparing ids shows that it is the same folder renamed, not a copy.
    QCOMPARE(folderIdIn(up, "Kartons (2)"), std::optional<std::int64_t>(child));
    // Only the direct content moves up; what lay deeper stays in its own folder.
    QVERIFY(documentIdIn(m_server.get(listingPath(child), m_admin), "Tief.txt"));
    QCOMPARE(m_server.get(listingPath(doomed), m_admin).status, 404);
    QCOMPARE(m_server.del(path, m_admin).status, 404);
}

// Each row tries a second folder after "Archiv" exists. Names clash regardless of case and
// surrounding blanks, but only within the same parent.
void DemoServerDocumentsTest::duplicateFolderNames_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("sameParent");
    QTest::addColumn<bool>("refused");
    QTest::newRow("same name") << "Archiv" << true << true;
    QTest::newRow("other case") << "ARCHIV" << true << true;
    QTest::newRow("surrounding blanks") << "  Archiv " << true << true;
    QTest::newRow("other parent") << "Archiv" << false << false;
    QTest::newRow("other name") << "Archiv 2" << true << false;
}

void DemoServerDocumentsTest::duplicateFolderNames()
{
    QFETCH(QString, second);
    QFETCH(bool, sameParent);
    QFETCH(bool, refused);
    // Fresh parents for each row keep the "Archiv" of an earlier row from causing a clash.
    const std::int64_t parent = newFolder(m_server, m_admin, uniqueName("Dubletten-"));
    const std::int64_t other = newFolder(m_server, m_admin, uniqueName("Andere-"));
    QVERIFY(newFolder(m_server, m_admin, "Archiv", parent));
    // Jonas sends the request although the administrator made the first folder: members may create
    // folders, and the clash does not depend on who owns the existing one.
    const Reply reply = m_server.post(
        "/mobile/dokumente/ordner",
        {{"name", second.toStdString()}, {"parent_id", sameParent ? parent : other}}, m_jonas);
    QCOMPARE(reply.ok(), !refused);
    // The message reads "Archiv" in all refused rows, so for "ARCHIV" it quotes the existing
    // folder and not the name as typed.
    if (refused)
        QCOMPARE(reply.error(),
                 std::string("Ein Ordner mit dem Namen „Archiv“ existiert hier bereits."));
}

void DemoServerDocumentsTest::deletingDocuments()
{
    const Reply byAnna = upload(m_server, m_admin, "Anna.txt", "a");
    const Reply byJonas = upload(m_server, m_jonas, "Jonas.txt", "j");
    const std::string annas = "/mobile/dokumente/" + std::to_string(byAnna.data()["id"].get<int>());
    const std::string jonass =
        "/mobile/dokumente/" + std::to_string(byJonas.data()["id"].get<int>());

    // Has to come before Anna's own deletion, since the document must still exist for the refusal
    // to be about rights.
    QCOMPARE(m_server.del(annas, m_jonas).status, 403);
    QVERIFY(m_server.del(jonass, m_jonas).ok());
    QVERIFY(m_server.del(annas, m_admin).ok());
    QCOMPARE(m_server.get(jonass + "/download", m_jonas).status, 404);
    // Deleting twice is an error, not a silent success: the second call finds no document.
    const Reply again = m_server.del(annas, m_admin);
    QCOMPARE(again.status, 404);
    QVERIFY(!again.ok());
}

// Provides a main function with a QCoreApplication, so the test runs without a display. The moc
// file is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(DemoServerDocumentsTest)
#include "demo_server_documents_test.moc"
