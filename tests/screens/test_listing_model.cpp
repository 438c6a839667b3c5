// The cards' model: what each card shows and offers in every state, the size
// text, the filter, and that the model keeps Qt's model rules throughout.

#include "screens/documents/entry_format.h"
#include "screens/documents/listing_model.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace aktenhort;

namespace {

// Checks the size and date formatting on their own, then feeds small hand-built listings to a
// ListingModel and compares the values of its roles, its counts and its signals with expected
// ones. A slot ending in _data fills a table, and Qt Test runs the slot of the same name without
// the suffix once per row, where QFETCH reads the columns by name. A test that needs a model
// builds a fresh one, so no state passes from row to row. The 1536 bytes and the date set by
// document() are where "2 KB · 05.03.2024" in the expected card texts comes from.
SafeDocument document(qint64 id, const QString &name, bool password = false,
                      const QString &visibility = QStringLiteral("all"))
{
    SafeDocument doc;
    doc.id = id;
    doc.originalFilename = name;
    doc.fileSize = 1536;
    // Half an hour before midnight UTC, so a conversion to local time anywhere from UTC+1
    // eastwards would show 06.03.2024 and fail the card texts.
    doc.createdAt = SafeDateTime::parse(QStringLiteral("2024-03-05T23:30:00Z"));
    doc.hasPassword = password;
    doc.visibility = visibility;
    return doc;
}

} // namespace

// Qt Test finds the tests through the meta-object: a private slot without parameters is run as a
// test, so a plain helper should not be put among them.
class ListingModelTest : public QObject {
    Q_OBJECT

private slots:
    // Rows sit on both sides of the points where the unit or the rounding changes. KB are whole
    // numbers, MB have one decimal, and halves round up in both.
    void formatSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("last byte count") << qint64(1023) << "1023 B";
        QTest::newRow("first KB") << qint64(1024) << "1 KB";
        // 1536 / 1024 is exactly 1.5 and gives 2, while one byte less, in the next row, gives 1.
        QTest::newRow("half rounds up") << qint64(1536) << "2 KB";
        QTest::newRow("just below half") << qint64(1535) << "1 KB";
        // The unit is chosen from the byte count before rounding: 1048575 is below 1 MB, so it
        // stays in KB although 1023.999 rounds to 1024.
        QTest::newRow("last KB") << qint64(1048575) << "1024 KB";
        QTest::newRow("first MB") << qint64(1048576) << "1.0 MB";
        // 1310720 / 1048576 is exactly 1.25. Rounding half to even would give 1.2 here.
        QTest::newRow("exact quarter rounds up") << qint64(1310720) << "1.3 MB";
        QTest::newRow("upload limit") << qint64(20971520) << "20.0 MB";
        // The cast comes first so that the product, 5368709120, is computed in 64 bits; as a plain
        // int it would overflow.
        QTest::newRow("no larger unit") << qint64(5) * 1024 * 1048576 << "5120.0 MB";
        QTest::newRow("negative") << qint64(-5) << "-5 B";
        // 2^63 - 1 bytes is just under 2^43 MB and rounds to it. Integer rounding that adds half a
        // unit before dividing would overflow on this value.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "8796093022208.0 MB";
    }

    void formatSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // The namespace is needed: inside the class, the plain name finds this test slot, which
        // hides the free function.
        QCOMPARE(aktenhort::formatSize(bytes), text);
    }

    // The date is the record's own: a UTC time shows its UTC calendar date.
    void dateAsHeld()
    {
        QCOMPARE(formatDate(SafeDateTime::parse(QStringLiteral("2024-03-05T23:30:00Z"))),
                 QStringLiteral("05.03.2024"));
        // A time without a zone suffix is taken as it stands too. A shift of one hour forward
        // would turn this one into 01.01.2025.
        QCOMPARE(formatDate(SafeDateTime::parse(QStringLiteral("2024-12-31T23:59:00"))),
                 QStringLiteral("31.12.2024"));
        QCOMPARE(formatDateTime(SafeDateTime::parse(QStringLiteral("2024-03-05T07:04:00Z"))),
                 QStringLiteral("05.03.2024 07:04"));
    }

    // The states of a document card, as its roles carry them.
    void documentCardStates_data()
    {
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("tap");
        QTest::addColumn<bool>("longPress");
        QTest::addColumn<bool>("history");
        QTest::addColumn<bool>("remove");
        QTest::newRow("not downloaded, online")
            << false << false << false << true << true << true << true;
        QTest::newRow("downloaded, online")
            << true << false << false << true << true << true << true;
        QTest::newRow("not downloaded, offline")
            << false << true << false << true << false << false << true;
        QTest::newRow("downloaded, offline")
            << true << true << false << true << false << false << true;
        QTest::newRow("busy") << false << false << true << false << false << false << false;
        QTest::newRow("busy, offline") << true << true << true << false << false << false << false;
    }

    void documentCardStates()
    {
        QFETCH(bool, downloaded);
        QFETCH(bool, offline);
        QFETCH(bool, busy);
        QFETCH(bool, tap);
        QFETCH(bool, longPress);
        QFETCH(bool, history);
        QFETCH(bool, remove);

        ListingModel model;
        // The tester listens to the model's signals and checks its structure at each change, so it
        // is attached before the first listing is set. In QtTest mode a broken rule fails the
        // running test.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setListing(
            {{SafeFolder{1, QStringLiteral("Verträge")}}, {document(7, "Bericht.pdf")}});
        // The id is passed with false as well, so the role has to follow the value and not merely
        // the presence of the id.
        model.setDownloaded({{7, downloaded}});
        model.setOffline(offline);
        model.setBusy(7, busy);
        // Folders come before documents, so the one document is row 1, behind the folder in row 0.
        const QModelIndex card = model.index(1);
        QCOMPARE(card.data(ListingModel::KindRole).toString(), QStringLiteral("document"));
        QCOMPARE(card.data(ListingModel::DownloadedRole).toBool(), downloaded);
        QCOMPARE(card.data(ListingModel::BusyRole).toBool(), busy);
        QCOMPARE(card.data(ListingModel::TapEnabledRole).toBool(), tap);
        QCOMPARE(card.data(ListingModel::LongPressEnabledRole).toBool(), longPress);
        QCOMPARE(card.data(ListingModel::HistoryAvailableRole).toBool(), history);
        QCOMPARE(card.data(ListingModel::DeleteAvailableRole).toBool(), remove);
        QCOMPARE(card.data(ListingModel::DetailsRole).toString(),
                 QStringLiteral("2 KB · 05.03.2024"));

        // A folder opens also offline; its long press (delete) only online.
        const QModelIndex folder = model.index(0);
        QCOMPARE(folder.data(ListingModel::KindRole).toString(), QStringLiteral("folder"));
        QVERIFY(folder.data(ListingModel::TapEnabledRole).toBool());
        // The busy flag was set for id 7 alone, so in the row "busy" the folder keeps its long
        // press while the document loses its own.
        QCOMPARE(folder.data(ListingModel::LongPressEnabledRole).toBool(), !offline);
    }

    // The accessible name is built in a fixed order: name, password mark, admin or offline mark,
    // then size and date. The visibility "selected" adds no mark.
    void marksAndNames_data()
    {
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("visibility");
        // A QVariant can tell "not set" from "set to an empty text": an invalid one leaves the
        // document's description untouched.
        QTest::addColumn<QVariant>("description");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<QString>("accessible");
        QTest::addColumn<bool>("hasDescription");

        QTest::newRow("plain") << false << "all" << QVariant() << false
                               << "Bericht.pdf, 2 KB · 05.03.2024" << false;
        QTest::newRow("password, offline copy")
            << true << "selected" << QVariant() << true
            << "Bericht.pdf, passwortgeschützt, offline verfügbar, 2 KB · 05.03.2024" << false;
        // This QVariant is valid though its string is null, so the description does get assigned,
        // and it must still count as none. Two spaces, in the next row, do count as one.
        QTest::newRow("password and admins only")
            << true << "admin" << QVariant(QString()) << false
            << "Bericht.pdf, passwortgeschützt, nur für Admins, 2 KB · 05.03.2024" << false;
        QTest::newRow("blank description counts")
            << false << "all" << QVariant(QStringLiteral("  ")) << false
            << "Bericht.pdf, 2 KB · 05.03.2024" << true;
    }

    void marksAndNames()
    {
        QFETCH(bool, password);
        QFETCH(QString, visibility);
        QFETCH(QVariant, description);
        QFETCH(bool, downloaded);
        QFETCH(QString, accessible);
        QFETCH(bool, hasDescription);

        ListingModel model;
        SafeDocument doc = document(7, "Bericht.pdf", password, visibility);
        if (description.isValid())
            doc.description = description.toString();
        // With no folders in the listing, the document is row 0.
        model.setListing({{}, {doc}});
        model.setDownloaded({{7, downloaded}});
        const QModelIndex card = model.index(0);
        QCOMPARE(card.data(ListingModel::HasPasswordRole).toBool(), password);
        QCOMPARE(card.data(ListingModel::AdminOnlyRole).toBool(), visibility == u"admin");
        QCOMPARE(card.data(ListingModel::HasDescriptionRole).toBool(), hasDescription);
        QCOMPARE(card.data(ListingModel::AccessibleNameRole).toString(), accessible);
    }

    // Characters that hide text are marked where names are shown, so
    // "Rechnung\u202Efdp.exe" cannot read as a PDF; joiners stay.
    void hiddenCharactersMarked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // After U+202E the text runs right to left, so "fdp.exe" would be displayed as "exe.pdf".
        QTest::newRow("right-to-left override")
            << QStringLiteral("Rechnung\u202Efdp.exe") << QStringLiteral("Rechnung\uFFFDfdp.exe");
        QTest::newRow("isolate and mark")
            << QStringLiteral("a\u2067b\u200Fc") << QStringLiteral("a\uFFFDb\uFFFDc");
        QTest::newRow("zero width space and word joiner")
            << QStringLiteral("x\u200By\u2060z\uFEFF") << QStringLiteral("x\uFFFDy\uFFFDz\uFFFD");
        // U+200D binds the two emoji into one picture, and U+200C affects how Arabic-script
        // letters join. Marking them would spoil legitimate names.
        QTest::newRow("joiners stay")
            << QStringLiteral("\U0001F469\u200D\U0001F4BB \u0645\u200C\u06CC")
            << QStringLiteral("\U0001F469\u200D\U0001F4BB \u0645\u200C\u06CC");
    }

    void hiddenCharactersMarked()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        ListingModel model;
        SafeFolder folder;
        folder.id = 3;
        folder.name = name;
        SafeDocument doc = document(7, name);
        doc.description = name;
        // The same text serves as folder name, document name and description, so one row of the
        // table covers the three places where it is shown.
        model.setListing({{folder}, {doc}});
        QCOMPARE(model.index(0).data(ListingModel::NameRole).toString(), shown);
        QCOMPARE(model.index(1).data(ListingModel::NameRole).toString(), shown);
        QCOMPARE(model.index(1).data(ListingModel::DescriptionRole).toString(), shown);
        // Only the start is compared because size and date follow the name in this text.
        QVERIFY(model.index(1).data(ListingModel::AccessibleNameRole).toString().startsWith(shown));
    }

    // Flags survive a new listing; the filter narrows without losing rows,
    // and Qt's model rules hold through every change.
    void changesKeepModelRules()
    {
        ListingModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The flag is set before any entry exists. The model has to keep it by id and apply it
        // when document 7 arrives with the listing.
        model.setDownloaded({{7, true}});
        model.setListing({{SafeFolder{1, QStringLiteral("Verträge")},
                           SafeFolder{2, QStringLiteral("Rechnungen")}},
                          {document(7, "Mietvertrag.pdf"), document(8, "Notiz.txt")}});
        QVERIFY(model.index(2).data(ListingModel::DownloadedRole).toBool());
        // Matches without regard to case and inside words: "Verträge" and "Mietvertrag.pdf" stay,
        // the other two entries go. So two rows are shown while the total stays at 4.
        model.setFilter(QStringLiteral("VERTR"));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.shownCount(), 2);
        QCOMPARE(model.totalCount(), 4);
        // Row numbers count shown rows: behind the folder "Verträge", document 7 is now row 1. For
        // a row of the other kind the lookup gives null, as folderAt(1) shows.
        QCOMPARE(model.documentAt(1)->id, qint64(7));
        QVERIFY(!model.folderAt(1));
        model.setBusy(8, true); // not shown: nothing to signal, nothing breaks
        model.setFilter(QString());
        // With the filter cleared, document 8 is row 3 after two folders and document 7. The busy
        // flag set while it was hidden must have been kept.
        QVERIFY(model.index(3).data(ListingModel::BusyRole).toBool());
        model.setProgress(8, 0.5);
        QCOMPARE(model.index(3).data(ListingModel::ProgressRole).toDouble(), 0.5);
        model.setListing({});
        QCOMPARE(model.rowCount(), 0);
        // A row beyond the end gives null too, not just a row of the wrong kind.
        QVERIFY(!model.documentAt(0));
    }

    // A reload of the same folder changes rows in place: the rows of entries
    // that stay keep their persistent indexes (a view keeps its place and
    // current card); a new order resets. Letters stand for documents by id,
    // a capital one for a folder; "*" marks a renamed entry.
    void reloadInPlace_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("reset");
        QTest::newRow("nothing changed") << "Aabc" << "Aabc" << "" << false;
        QTest::newRow("one goes") << "Aabcd" << "Aacd" << "" << false;
        // Insertions at three places: folder B between the folder and the documents, b between a
        // and c, and d at the end.
        QTest::newRow("some come") << "Aac" << "ABabcd" << "" << false;
        // Here a, d and e go and x, y and z come, while b, c and f stay in the same order, so no
        // reset is expected.
        QTest::newRow("come and go") << "abcdef" << "xbcyfz" << "" << false;
        QTest::newRow("renamed") << "abc" << "ab*c" << "" << false;
        // Nothing is shared by the two listings, yet this still has to be done by removing and
        // inserting rows.
        QTest::newRow("all new") << "abc" << "xyz" << "" << false;
        QTest::newRow("from empty") << "" << "Aab" << "" << false;
        // The filter letter must not occur in ".pdf", since each name ends with it; "d" would
        // match every entry.
        QTest::newRow("filtered") << "abcd" << "bxd" << "b" << false;
        // All three entries stay, but c now stands before a, which calls for exactly one reset.
        QTest::newRow("new order") << "abc" << "cab" << "" << true;
    }

    void reloadInPlace()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, filter);
        QFETCH(bool, reset);
        // Turns a code into a listing, with the character code as the id. Thus "b*" becomes
        // document 98 named "b-neu.pdf": same id, new name. "A" and "a" get the ids 65 and 97 and
        // so remain distinct entries, although both are named "a.pdf".
        const auto listing = [](const QString &code) {
            FolderListing result;
            for (qsizetype i = 0; i < code.size(); ++i) {
                const QChar c = code[i];
                if (c == u'*')
                    continue;
                // The star is seen by looking ahead from its letter; on its own turn the loop
                // skips it.
                const bool renamed = i + 1 < code.size() && code[i + 1] == u'*';
                const QString name = QString(c.toLower()) +
                                     (renamed ? QStringLiteral("-neu") : QString()) +
                                     QStringLiteral(".pdf");
                if (c.isUpper())
                    result.folders.append(SafeFolder{c.unicode(), name});
                else
                    result.docs.append(document(c.unicode(), name));
            }
            return result;
        };
        ListingModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Set before the first listing, so the rows recorded below are already the filtered ones.
        model.setFilter(filter);
        model.setListing(listing(before));
        // Qt moves persistent indexes along when rows are inserted or removed, and makes those of
        // removed rows invalid. The ids noted beside them tell later whether an index still points
        // at its entry.
        QList<QPersistentModelIndex> kept;
        QList<qint64> keptIds;
        for (int row = 0; row < model.rowCount(); ++row) {
            kept << QPersistentModelIndex(model.index(row));
            keptIds << model.index(row).data(ListingModel::EntryIdRole).toLongLong();
        }
        int resets = 0;
        // Connected after the first listing, so that only resets caused by the reload are counted.
        connect(&model, &QAbstractItemModel::modelReset, this, [&] { ++resets; });

        model.setListing(listing(after), true);

        QCOMPARE(resets, reset ? 1 : 0);
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.index(row).data(ListingModel::NameRole).toString();
        QStringList expected;
        const FolderListing wanted = listing(after);
        for (const SafeFolder &folder : wanted.folders)
            expected << folder.name;
        for (const SafeDocument &doc : wanted.docs)
            expected << doc.originalFilename;
        // An empty filter keeps the whole list, because every name contains the empty string.
        expected = expected.filter(filter);
        QCOMPARE(shown, expected);
        // A reset makes the persistent indexes invalid, so there is nothing left to compare.
        if (reset)
            return;
        for (int i = 0; i < kept.size(); ++i) {
            if (!kept[i].isValid())
                continue;
            // A row that stayed still shows the entry it showed.
            QCOMPARE(kept[i].data(ListingModel::EntryIdRole).toLongLong(), keptIds[i]);
        }
        // The total ignores the filter: in the row "filtered" it is 3 while one row is shown.
        QCOMPARE(model.totalCount(), int(wanted.size()));
    }

    // The orders of the sort menu: names in natural German order, dates and
    // sizes by value, folders first and by name; equal keys keep the
    // server's order in both directions.
    void sortOrders_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("expected");

        const auto key = [](SortKey k) { return int(k); };
        // Descending is set here on purpose: for the server's order the direction has no effect.
        QTest::newRow("as the server sent them")
            << key(SortKey::Server) << true
            << QStringList{"Ordner 10", "ordner 9", "Datei 10", "Birne",
                           "äpfel",     "Datei 2",  "Apfel",    "apfel"};
        // "Apfel" and "apfel" count as equal, so they stand in the order in which they were sent.
        QTest::newRow("name, numbers as numbers, umlaut beside its letter")
            << key(SortKey::Name) << false
            << QStringList{"ordner 9", "Ordner 10", "Apfel",   "apfel",
                           "äpfel",    "Birne",     "Datei 2", "Datei 10"};
        // Not simply the ascending list reversed: the folders turn round as well, but "Apfel"
        // still comes before "apfel".
        QTest::newRow("name descending, equal names still in server order")
            << key(SortKey::Name) << true
            << QStringList{"Ordner 10", "ordner 9", "Datei 10", "Datei 2",
                           "Birne",     "äpfel",    "Apfel",    "apfel"};
        QTest::newRow("date, equal dates in server order")
            << key(SortKey::Date) << false
            << QStringList{"ordner 9", "Ordner 10", "Apfel",   "Datei 10",
                           "Birne",    "äpfel",     "Datei 2", "apfel"};
        // "Birne" and "äpfel" share 5 March and keep their order in both directions. Folders are
        // not turned round by a descending date or size, only by a descending name.
        QTest::newRow("date descending, folders still by name")
            << key(SortKey::Date) << true
            << QStringList{"ordner 9", "Ordner 10", "apfel",    "Datei 2",
                           "Birne",    "äpfel",     "Datei 10", "Apfel"};
        QTest::newRow("size") << key(SortKey::Size) << false
                              << QStringList{"ordner 9", "Ordner 10", "Datei 2", "apfel",
                                             "Datei 10", "Birne",     "äpfel",   "Apfel"};
        QTest::newRow("size descending")
            << key(SortKey::Size) << true
            << QStringList{"ordner 9", "Ordner 10", "Apfel", "äpfel",
                           "Datei 10", "Birne",     "apfel", "Datei 2"};
    }

    void sortOrders()
    {
        QFETCH(int, key);
        QFETCH(bool, descending);
        QFETCH(QStringList, expected);

        // name, size, day of March 2024 (the same for the two middle ones)
        struct Doc {
            const char *name;
            qint64 size;
            int day;
        };
        const Doc docs[] = {{"Datei 10", 300, 3}, {"Birne", 300, 5}, {"äpfel", 700, 5},
                            {"Datei 2", 100, 7},  {"Apfel", 900, 1}, {"apfel", 200, 9}};
        FolderListing listing;
        listing.folders = {SafeFolder{1, QStringLiteral("Ordner 10")},
                           SafeFolder{2, QStringLiteral("ordner 9")}};
        qint64 id = 10;
        for (const Doc &d : docs) {
            SafeDocument doc = document(id++, QString::fromUtf8(d.name));
            doc.fileSize = d.size;
            // The day is padded to two digits, so 3 becomes "03" and the text is a valid ISO date.
            doc.createdAt = SafeDateTime::parse(
                QStringLiteral("2024-03-%1T10:00:00Z").arg(d.day, 2, 10, QLatin1Char('0')));
            listing.docs.append(doc);
        }

        ListingModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setListing(listing);
        // Two folders and four documents come before "Apfel" in the server's order, which still
        // applies at this point. The index is taken before sorting so that the move can be
        // followed.
        const QPersistentModelIndex apple(model.index(6)); // "Apfel"
        // Rearranging has to carry persistent indexes along; a plain model reset would make the
        // held one invalid.
        model.setSortOrder(SortKey(key), descending);
        const auto shown = [&] {
            QStringList names;
            for (int row = 0; row < model.rowCount(); ++row)
                names << model.index(row).data(ListingModel::NameRole).toString();
            return names;
        };
        QCOMPARE(shown(), expected);
        // A held row follows its entry to its new place.
        QCOMPARE(apple.data(ListingModel::NameRole).toString(), QStringLiteral("Apfel"));
        // The search is case-sensitive, so it finds "Apfel" and not its lower-case twin.
        QCOMPARE(apple.row(), int(expected.indexOf(QStringLiteral("Apfel"))));
        // A new listing and the filter keep the order.
        model.setListing(listing, true);
        QCOMPARE(shown(), expected);
        model.setFilter(QStringLiteral("datei"));
        // The model's filter ignores case but QStringList::filter does not by default, hence the
        // capital letter on this side.
        QCOMPARE(shown(), expected.filter(QStringLiteral("Datei")));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(ListingModelTest)
#include "test_listing_model.moc"
