// Offline copies of documents on the real file system.
#include "store_test_util.h"

#include <QCoreApplication>
#include <QtTest>

#include <sys/file.h>
#include <sys/stat.h>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// Spelled out here instead of asking the store, so the tests check the folder's location
// independently.
QString offlineFolder(const LocalStoreOptions &options)
{
    return options.dataDir + QStringLiteral("/aktenhort_offline");
}

// Uses lstat so that a link is measured itself and not its target; -1 means the entry could not be
// read.
int mode(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Hidden shows temporary files with a leading dot, and System shows entries such as broken links.
// QDir sorts by name by default, so the result can be compared with a fixed list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

// The tests place files, links and folders on the disk themselves and then ask the store about
// them, or let the store write and inspect the result. Except for the first test, each works in a
// data folder from freshOptions().
class OfflineFilesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("aktenhort")); }

    void copyLiesInTheAppDataFolder()
    {
        // A store built without options must use the application's own data folder. The temporary
        // store lives until the end of this full expression, so until awaitTask has returned.
        const QString path =
            awaitTask(LocalStore().offlineFilePath(document(7, QStringLiteral("Bericht.pdf"))));
        QCOMPARE(path, storage::appDataDir() + QStringLiteral("/aktenhort_offline/7_Bericht.pdf"));
        // Asking for the path makes the folder, not the copy.
        QVERIFY(QFileInfo(QFileInfo(path).absolutePath()).isDir());
        QVERIFY(!QFileInfo::exists(path));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("fileName");
        // One byte per character in UTF-8, so 300 of them exceed the limit of 255 bytes for a file
        // name.
        const QString a300 = QString(300, u'a');
        QTest::newRow("plain") << QStringLiteral("Bericht.pdf") << QStringLiteral("7_Bericht.pdf");
        QTest::newRow("umlauts and blanks") << QStringLiteral("Übersicht 2024 (neu).xlsx")
                                            << QStringLiteral("7_Übersicht 2024 (neu).xlsx");
        // The separator becomes an underscore, which keeps the name a single path component. The
        // dots may stay, as ".._x" has no special meaning.
        QTest::newRow("parent path") << QStringLiteral("../x") << QStringLiteral("7_.._x");
        QTest::newRow("absolute path")
            << QStringLiteral("/etc/passwd") << QStringLiteral("7__etc_passwd");
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("7_a_b");
        QTest::newRow("windows path")
            << QStringLiteral("..\\..\\boot.ini") << QStringLiteral("7_.._.._boot.ini");
        // A title made up of "." or ".." has each dot replaced by an underscore, so ".." becomes
        // "7_" plus two more. Three dots are an ordinary name and stay.
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("7___");
        QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("7__");
        QTest::newRow("three dots") << QStringLiteral("...") << QStringLiteral("7_...");
        QTest::newRow("empty") << QString() << QStringLiteral("7_");
        // Each control character becomes one underscore, including NUL, DEL and U+0085 from the C1
        // range; the last two give the double underscore at the end.
        QTest::newRow("control characters")
            << (QStringLiteral("a\nb\tc") + QChar(0) + QStringLiteral("d\x7f") + QChar(0x85))
            << QStringLiteral("7_a_b_c_d__");
        // Half a surrogate pair has no valid UTF-8 form, so the replacement character U+FFFD takes
        // its place.
        QTest::newRow("lone surrogate")
            << (QStringLiteral("x") + QChar(0xd800) + QStringLiteral(".txt"))
            << QStringLiteral("7_x\uFFFD.txt");
        // The prefix "7_" takes 2 of the 255 bytes, which leaves 253 for the title.
        QTest::newRow("300 characters") << a300 << (QStringLiteral("7_") + QString(253, u'a'));
        // A short extension survives the cut: 255 - 2 - 4 leaves 249 bytes for the part before
        // ".pdf".
        QTest::newRow("300 characters and extension")
            << a300 + QStringLiteral(".pdf")
            << (QStringLiteral("7_") + QString(249, u'a') + QStringLiteral(".pdf"));
        // The limit counts bytes, not characters. Of the 249 bytes left, 124 two-byte letters use
        // 248, and half a letter is not written, so the name has 254 bytes.
        QTest::newRow("two-byte characters over 255 bytes")
            << QString(200, u'ü') + QStringLiteral(".pdf")
            << (QStringLiteral("7_") + QString(124, u'ü') + QStringLiteral(".pdf"));
        // Thumb and skin tone take 4 bytes each, so 31 pairs fill 248 of the 253 bytes. The 5
        // bytes left would hold one more thumb without its tone, but the pair is not split.
        QTest::newRow("emoji with skin tone over 255 bytes")
            << QStringLiteral("👍🏽").repeated(80)
            << (QStringLiteral("7_") + QStringLiteral("👍🏽").repeated(31));
        // The override makes the text after it display from right to left, so this .exe would look
        // as if it ended in ".pdf".
        QTest::newRow("right-to-left override")
            << QStringLiteral("Rechnung\u202Efdp.exe") << QStringLiteral("7_Rechnung_fdp.exe");
        QTest::newRow("isolates, marks and invisible characters")
            << QStringLiteral("a\u2066b\u2069c\u200Ed\u200Fe\u061Cf\u200Bg\u2060h\uFEFFi")
            << QStringLiteral("7_a_b_c_d_e_f_g_h_i");
        // The zero-width joiner and non-joiner are invisible too, but they change how text is
        // formed: without the joiner this one emoji would fall apart into two.
        QTest::newRow("joiners stay")
            << QStringLiteral("👩\u200D💻 a\u200Cb") << QStringLiteral("7_👩\u200D💻 a\u200Cb");
        // An extension too long to keep gets no special treatment: the title is cut at the end,
        // and "7_a." leaves 251 bytes.
        QTest::newRow("long extension is cut like the rest")
            << QStringLiteral("a.") + a300 << (QStringLiteral("7_a.") + QString(251, u'a'));
    }

    void fileNames()
    {
        QFETCH(QString, original);
        QFETCH(QString, fileName);
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        const SafeDocument doc = document(7, original);

        const QString path = awaitTask(store.offlineFilePath(doc));
        QCOMPARE(path, offlineFolder(options) + u'/' + fileName);
        // Checks the expected value of the row itself, so that a new row with too long a name is
        // noticed.
        QVERIFY(fileName.toUtf8().size() <= 255);
        // Asking twice must give the same path, or a saved copy could not be found again.
        QCOMPARE(awaitTask(store.offlineFilePath(doc)), path);

        // Written, it is the one entry directly inside the offline folder.
        QCOMPARE(awaitTask(store.saveOfflineFile(doc, "inhalt")), path);
        QCOMPARE(entries(offlineFolder(options)), QStringList{fileName});
        QCOMPARE(readFile(path), QByteArray("inhalt"));
        QVERIFY(awaitTask(store.isDownloaded(doc)));
    }

    // A copy saved before hidden characters were replaced is still found;
    // a new download goes under the new name.
    void copyUnderAnOlderNameIsFound()
    {
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        const SafeDocument doc = document(9, QStringLiteral("Rechnung\u202Efdp.exe"));
        const QString older = offlineFolder(options) + QStringLiteral("/9_Rechnung\u202Efdp.exe");
        // Written directly to the disk, because the store itself would pick the new name.
        QVERIFY(writeFile(older, "alt"));

        QVERIFY(awaitTask(store.isDownloaded(doc)));
        QCOMPARE(awaitTask(store.areDownloaded({doc})), QList<bool>{true});
        // While the older file is the sole copy, its path is the answer. After the save below, the
        // new name takes precedence over it.
        QCOMPARE(awaitTask(store.offlineFilePath(doc)), older);
        const QString saved = awaitTask(store.saveOfflineFile(doc, "neu"));
        QCOMPARE(saved, offlineFolder(options) + QStringLiteral("/9_Rechnung_fdp.exe"));
        QCOMPARE(awaitTask(store.offlineFilePath(doc)), saved);
    }

    void documentsWithTheSameNameHaveTheirOwnCopies()
    {
        LocalStore store(freshOptions());
        const QString first =
            awaitTask(store.saveOfflineFile(document(1, QStringLiteral("a.pdf")), "eins"));
        const QString second =
            awaitTask(store.saveOfflineFile(document(2, QStringLiteral("a.pdf")), "zwei"));
        // The id in front of the title separates them: 1_a.pdf and 2_a.pdf.
        QVERIFY(first != second);
        QCOMPARE(readFile(first), QByteArray("eins"));
        QCOMPARE(readFile(second), QByteArray("zwei"));
    }

    void isDownloadedFollowsTheFile()
    {
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        const SafeDocument doc = document(3, QStringLiteral("x.txt"));
        QVERIFY(!awaitTask(store.isDownloaded(doc)));

        // Any content counts, also a file the program did not write.
        QVERIFY(writeFile(offlineFolder(options) + QStringLiteral("/3_x.txt"), QByteArray()));
        QVERIFY(awaitTask(store.isDownloaded(doc)));
        // A renamed document has no copy under its new name.
        QVERIFY(!awaitTask(store.isDownloaded(document(3, QStringLiteral("y.txt")))));
    }

    void savingReplacesTheWholeCopy()
    {
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        const SafeDocument doc = document(4, QStringLiteral("b.bin"));
        // The first content is much longer than the second, so writing over it without truncating
        // would leave a tail of x behind "kurz".
        awaitTask(store.saveOfflineFile(doc, QByteArray(100000, 'x')));
        const QString path = awaitTask(store.saveOfflineFile(doc, "kurz"));
        QCOMPARE(readFile(path), QByteArray("kurz"));
        // No temporary file stays behind.
        QCOMPARE(entries(offlineFolder(options)), QStringList{QStringLiteral("4_b.bin")});
    }

    void onlyTheUserMayReadCopies()
    {
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        const QString path =
            awaitTask(store.saveOfflineFile(document(5, QStringLiteral("p.pdf")), "x"));
        // The folders must be closed to others as well, since the file names contain document
        // titles.
        QCOMPARE(mode(options.dataDir), 0700);
        QCOMPARE(mode(offlineFolder(options)), 0700);
        QCOMPARE(mode(path), 0600);

        // Also a copy that an earlier version left readable for everyone.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther));
        awaitTask(store.saveOfflineFile(document(5, QStringLiteral("p.pdf")), "y"));
        QCOMPARE(mode(path), 0600);
    }

    void linkAtTheCopysPathIsReplacedNotFollowed()
    {
        LocalStore store(freshOptions());
        const SafeDocument doc = document(9, QStringLiteral("link.txt"));
        // The unique name keeps the target clear of files from other tests and earlier runs.
        const QString outside =
            testRoot() +
            QStringLiteral("/outside-%1.txt").arg(QUuid::createUuid().toString(QUuid::Id128));
        QVERIFY(writeFile(outside, "fremd"));
        const QString path = awaitTask(store.offlineFilePath(doc));
        QVERIFY(QFile::link(outside, path));
        // The link leads to a readable file, yet a link is not counted as a downloaded copy.
        QVERIFY(!awaitTask(store.isDownloaded(doc)));

        awaitTask(store.saveOfflineFile(doc, "eigen"));

        // Had the save followed the link, the new content would have landed in the outside file.
        QCOMPARE(readFile(outside), QByteArray("fremd"));
        QVERIFY(!QFileInfo(path).isSymbolicLink());
        QCOMPARE(readFile(path), QByteArray("eigen"));
        QVERIFY(awaitTask(store.isDownloaded(doc)));
    }

    void linkInPlaceOfTheOfflineFolderIsRefused()
    {
        const LocalStoreOptions options = freshOptions();
        const QString outside =
            testRoot() +
            QStringLiteral("/outside-folder-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        QVERIFY(QDir().mkpath(outside));
        // The data folder must exist before the link can be created inside it.
        QVERIFY(QDir().mkpath(options.dataDir));
        QVERIFY(QFile::link(outside, offlineFolder(options)));
        LocalStore store(options);
        const SafeDocument doc = document(1, QStringLiteral("a.txt"));

        // A link in place of the folder would send each copy elsewhere, so saving, asking for the
        // path and the download check all fail with a storage error.
        const Failure save = failureOf(store.saveOfflineFile(doc, "x"));
        QCOMPARE(save.kind, QStringLiteral("storage"));
        QVERIFY2(save.text.contains(QStringLiteral("symbolischer Verweis")), qPrintable(save.text));
        QCOMPARE(failureOf(store.offlineFilePath(doc)).kind, QStringLiteral("storage"));
        QCOMPARE(failureOf(store.isDownloaded(doc)).kind, QStringLiteral("storage"));
        // Nothing may have been written through the link before the refusal, not even a temporary
        // file.
        QCOMPARE(entries(outside), QStringList());
    }

    void fileInPlaceOfTheOfflineFolderIsAFailure()
    {
        const LocalStoreOptions options = freshOptions();
        QVERIFY(writeFile(offlineFolder(options), "keine Ablage"));
        const Failure failure =
            failureOf(LocalStore(options).saveOfflineFile(document(1, QStringLiteral("a")), "x"));
        QCOMPARE(failure.kind, QStringLiteral("storage"));
        // The file in the way is neither replaced nor emptied to make room for the folder.
        QCOMPARE(readFile(offlineFolder(options)), QByteArray("keine Ablage"));
    }

    // Temporary files that a crash left behind go when the store first uses
    // the folder; one that another running instance is still writing stays.
    void leftoversOfACrashAreRemoved()
    {
        const LocalStoreOptions options = freshOptions();
        const QString folder = offlineFolder(options);
        // One hour back makes a file old enough to count as a leftover.
        const QDateTime earlier = QDateTime::currentDateTime().addSecs(-3600);
        // Creates a file and sets its modification time, for which QFile needs the file to be
        // open.
        const auto place = [&](const QString &name, const QDateTime &modified) {
            QFile file(folder + u'/' + name);
            QVERIFY(writeFile(file.fileName(), "teil"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        };
        // Of the four files, aa is old and unlocked and must go. The others each miss one
        // condition: bb is locked, cc is recent, and 5_Bericht.part does not have the name of a
        // temporary file.
        place(QStringLiteral(".aktenhort-00000000000000aa.part"), earlier);
        place(QStringLiteral(".aktenhort-00000000000000bb.part"), earlier);
        place(QStringLiteral(".aktenhort-00000000000000cc.part"), QDateTime::currentDateTime());
        place(QStringLiteral("5_Bericht.part"), earlier);
        QFile held(folder + QStringLiteral("/.aktenhort-00000000000000bb.part"));
        QVERIFY(held.open(QIODevice::ReadWrite));
        // Stands in for another running instance. A flock belongs to the open file description, so
        // it also blocks a second open within this process. LOCK_NB makes a conflict fail at once
        // instead of hanging the test. The handle stays open until the final comparison.
        QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

        // The question about a missing copy is merely the first use of the folder, which starts
        // the cleanup.
        QVERIFY(!awaitTask(LocalStore(options).isDownloaded(document(5, QStringLiteral("x")))));

        QCOMPARE(entries(folder), (QStringList{QStringLiteral(".aktenhort-00000000000000bb.part"),
                                               QStringLiteral(".aktenhort-00000000000000cc.part"),
                                               QStringLiteral("5_Bericht.part")}));
    }
};

QTEST_GUILESS_MAIN(OfflineFilesTest)
#include "test_offline_files.moc"
