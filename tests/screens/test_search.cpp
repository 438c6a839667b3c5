// "Überall suchen": documents of every cached listing by name and
// description in any case, offline too, each with its folder's path; a
// result opens its folder by the way it was reached, the document focused.

#include "documents_test_util.h"

#include <QTest>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// Adds the description to the JSON only when there is one, then parses the object like any other
// record. toStdString() yields UTF-8, which keeps the umlauts intact.
SafeDocument doc(qint64 id, const QString &name, const QString &description = QString())
{
    Json object = documentJson({id, name});
    if (!description.isEmpty())
        object["description"] = description.toStdString();
    return SafeDocument::fromJson(object);
}

} // namespace

// init() builds a small tree in the cache of an offline screen, and each test searches it through
// that screen. The listings form the chain root, 5 "Akten", 6 "2024", while folder 9 hangs in the
// air; the place shown with a result has to be put together from these links.
class SearchTest : public QObject {
    Q_OBJECT

private:
    // Made anew before every test and data row and released after it, so no search or opened
    // folder carries over.
    std::unique_ptr<Screen> screen;

    // Runs the search to its end and returns each result as "name@place", in the order of the
    // model.
    QStringList found(const QString &text)
    {
        awaitTask(screen->state->search(text));
        QStringList rows;
        SearchResults *results = screen->state->searchResults();
        for (int row = 0; row < results->rowCount(); ++row) {
            const QModelIndex index = results->index(row);
            rows << index.data(SearchResults::NameRole).toString() + u'@' +
                        index.data(SearchResults::PlaceRole).toString();
        }
        return rows;
    }

private slots:
    void init()
    {
        screen = std::make_unique<Screen>();
        // Offline: nothing listens, the cache is all there is.
        screen->open(closedPortAddress());
        QVERIFY(screen->settle());
        // Filled only after the failed load has settled. The searches must therefore read the
        // store as it is now, not what was there at the start.
        LocalStore store = screen->store();
        awaitTask(store.cacheFolderContents(std::nullopt, {SafeFolder{5, QStringLiteral("Akten")}},
                                            {doc(1, QStringLiteral("Übersicht.pdf"))}));
        awaitTask(store.cacheFolderContents(5, {SafeFolder{6, QStringLiteral("2024")}},
                                            {doc(2, QStringLiteral("Notiz.txt"), QStringLiteral("Miete März"))}));
        awaitTask(store.cacheFolderContents(
            6, {}, {doc(3, QStringLiteral("Mietvertrag.pdf"), QStringLiteral("Wohnung Bärenweg")),
                    doc(4, QStringLiteral("Rechnung\u202Efdp.exe"))}));
        // A folder whose parent listing was never cached.
        awaitTask(store.cacheFolderContents(9, {}, {doc(5, QStringLiteral("Mietspiegel.pdf"))}));
    }

    void cleanup() { screen.reset(); }

    void findsByNameAndDescription_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        // "MIET" hits the names of documents 3 and 5 and the description "Miete März" of document
        // 2. Folder 9 has no known parent, so its place shows "…" for the missing part.
        QTest::newRow("name and description, any case")
            << "MIET"
            << QStringList{"Notiz.txt@Dokumente / Akten", "Mietvertrag.pdf@Dokumente / Akten / 2024",
                           "Mietspiegel.pdf@Dokumente / …"};
        QTest::newRow("umlaut in another case")
            << QStringLiteral("bärenWEG")
            << QStringList{"Mietvertrag.pdf@Dokumente / Akten / 2024"};
        QTest::newRow("umlaut at the start")
            << QStringLiteral("übersicht") << QStringList{"Übersicht.pdf@Dokumente"};
        QTest::newRow("hidden characters shown as such")
            << "rechnung" << QStringList{QStringLiteral("Rechnung\uFFFDfdp.exe@Dokumente / Akten / 2024")};
        // The text occurs in the stored JSON of every document, so a search over the raw cache
        // would return them all.
        QTest::newRow("JSON's own characters") << "\"id\":" << QStringList();
        QTest::newRow("nothing") << "xyz" << QStringList();
        // Blanks alone find nothing, rather than everything.
        QTest::newRow("blank") << "  " << QStringList();
    }

    void findsByNameAndDescription()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        QStringList shown = found(text);
        // Both sides are sorted, so the order of the results is left open.
        shown.sort();
        rows.sort();
        QCOMPARE(shown, rows);
    }

    void resultOpensItsFolder()
    {
        const QStringList rows = found(QStringLiteral("Mietvertrag"));
        QCOMPARE(rows.size(), 1);
        screen->state->openSearchResult(0);
        QVERIFY(screen->settle());
        QCOMPARE(screen->state->title(), QStringLiteral("2024"));
        QCOMPARE(screen->state->focusDocumentId(), 3);
        // Folder 6 has no subfolders and document 3 is its first document, hence row 0.
        QCOMPARE(screen->state->rowOfDocument(3), 0);
        // Back goes the way the folder was reached.
        QVERIFY(screen->state->goUp());
        QVERIFY(screen->settle());
        QCOMPARE(screen->state->title(), QStringLiteral("Akten"));
        // atRoot() is checked without waiting: the position changes at once, while the listing is
        // still loading.
        QVERIFY(screen->state->goUp());
        QVERIFY(screen->state->atRoot());
        // The root's load ends before the program does.
        QVERIFY(screen->settle());
    }
};

QTEST_GUILESS_MAIN(SearchTest)
#include "test_search.moc"
