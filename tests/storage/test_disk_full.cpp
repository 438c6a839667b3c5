// A full disk under the offline copies and the listing cache: the user reads
// what to do, no partial copy is left, and the older copy (or listing) stays.
// Once injected at each step of a write, once on a real small file system
// (a tmpfs, where the test may mount one: as root, in a mount namespace of
// its own, so nothing outlives the test).
//
// "--tmpfs <folder>" runs the real file system's part in that namespace and
// prints its findings, one per line.

#include "store_test_util.h"

#include "storage/fault_injection.h"
#include "storage/local_store.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QTextStream>
#include <QUuid>

#include <cstdio>

#if defined(Q_OS_LINUX)
#include <sched.h>
#include <sys/mount.h>
#endif

using namespace aktenhort;
using namespace aktenhort::test;
using storage::faults::Fault;

namespace {

const QString kDiskFull = QStringLiteral(
    "Kein Platz mehr auf dem Datenträger. Gib Speicherplatz frei und versuche es erneut.");
constexpr int kNoNamespace = 77; // the child could not mount: the row is skipped

const QByteArray kOlder = "%PDF-1.4 die ältere Kopie";

SafeDocument bericht()
{
    return document(7, QStringLiteral("Bericht.pdf"));
}

// Stores bytes as the copy of document in blocks, the way a download does.
QCoro::Task<QString> streamCopy(LocalStore store, SafeDocument document, QByteArray bytes)
{
    auto begin = store.beginOfflineCopy(document);
    const std::shared_ptr<OfflineCopy> copy = co_await begin;
    for (qsizetype at = 0; at < bytes.size(); at += 65536)
        copy->write(bytes.constData() + at, qMin<qsizetype>(65536, bytes.size() - at));
    auto commit = copy->commit();
    co_return co_await commit;
}

// A listing large enough to need fresh pages of the database.
FolderListing bigListing(int documents)
{
    FolderListing listing;
    for (int i = 0; i < documents; ++i)
        listing.docs.append(document(100 + i, QStringLiteral("Beleg %1 mit einem langen Namen.pdf").arg(i)));
    return listing;
}

// The real file system: a tmpfs of 1 MiB at folder, in a mount namespace of
// this process alone.
int runOnTmpfs(const QString &folder)
{
#if defined(Q_OS_LINUX)
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=1m") != 0)
        return kNoNamespace;
#else
    Q_UNUSED(folder);
    return kNoNamespace;
#endif
    QTextStream out(stdout);
    LocalStoreOptions options;
    options.dataDir = folder + QStringLiteral("/data");
    options.keyringService = QStringLiteral("Aktenhort-disk-full-test");
    LocalStore store(options);
    const FolderListing small = bigListing(2);
    awaitTask(store.cacheFolderContents(std::nullopt, small.folders, small.docs));
    awaitTask(store.saveOfflineFile(bericht(), kOlder));

    // Nearly all of the space for a new copy: does not fit with the
    // database and the older copy beside it.
    const Failure whole = failureOf(store.saveOfflineFile(bericht(), QByteArray(1000 * 1024, 'x')));
    out << "whole " << whole.text << '\n';
    const Failure streamed =
        failureOf(streamCopy(store, bericht(), QByteArray(1000 * 1024, 'y')));
    out << "streamed " << streamed.text << '\n';
    out << "copy " << (readFile(awaitTask(store.offlineFilePath(bericht()))) == kOlder ? "older" : "changed")
        << '\n';
    out << "files " << settledOfflineFiles(options).keys().join(u' ') << '\n';

    // The rest of the space goes to a filler, then the cache needs room.
    QFile filler(folder + QStringLiteral("/filler"));
    filler.open(QIODevice::WriteOnly);
    while (filler.write(QByteArray(4096, 'f')) == 4096) {
    }
    filler.close();
    const FolderListing big = bigListing(3000);
    const Failure listing =
        failureOf(store.cacheFolderContents(std::nullopt, big.folders, big.docs));
    out << "listing " << listing.text << '\n';
    const CachedListing kept = awaitTask(store.loadCachedFolderContents(std::nullopt));
    out << "cached " << (kept == small ? "older" : "changed") << '\n';
    out.flush();
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(aktenhort::storage::faults::Fault)

class DiskFullTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { storage::faults::reset(); }

    // The disk fills at each step of writing a copy (making the temporary
    // file, writing, syncing, renaming), whole or streamed.
    void copyWrites_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<int>("step"); // the operation that fails, counted from 1
        // Whole: create, write, sync, rename. Streamed: create, five blocks,
        // sync, rename.
        QTest::newRow("whole, making the temporary file") << false << 1;
        QTest::newRow("whole, writing") << false << 2;
        QTest::newRow("whole, syncing") << false << 3;
        QTest::newRow("whole, renaming") << false << 4;
        QTest::newRow("streamed, making the temporary file") << true << 1;
        QTest::newRow("streamed, third block") << true << 4;
        QTest::newRow("streamed, syncing") << true << 7;
        QTest::newRow("streamed, renaming") << true << 8;
    }

    void copyWrites()
    {
        QFETCH(bool, streamed);
        QFETCH(int, step);
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        awaitTask(store.saveOfflineFile(bericht(), kOlder));

        const QByteArray newer(300 * 1024, 'n'); // five blocks when streamed
        storage::faults::failOperation(step, Fault::DiskFull);
        const Failure failure = streamed ? failureOf(streamCopy(store, bericht(), newer))
                                         : failureOf(store.saveOfflineFile(bericht(), newer));
        QVERIFY(storage::faults::fired());
        storage::faults::reset();

        QCOMPARE(failure.kind, QStringLiteral("storage"));
        QCOMPARE(failure.text, kDiskFull);
        QCOMPARE(settledOfflineFiles(options),
                 (QMap<QString, QByteArray>{{QStringLiteral("7_Bericht.pdf"), kOlder}}));
        // With room again, the newer copy is stored.
        QVERIFY(!failureOf(streamCopy(store, bericht(), newer)).failed());
        QCOMPARE(offlineFiles(options),
                 (QMap<QString, QByteArray>{{QStringLiteral("7_Bericht.pdf"), newer}}));
    }

    // The listing cache on a full disk keeps the older listing.
    void listingWrite()
    {
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        const FolderListing older = bigListing(2);
        awaitTask(store.cacheFolderContents(42, older.folders, older.docs));
        storage::faults::setDiskFull(true);
        const FolderListing newer = bigListing(5);
        const Failure failure = failureOf(store.cacheFolderContents(42, newer.folders, newer.docs));
        QCOMPARE(awaitTask(store.loadCachedFolderContents(42)), older);
        storage::faults::reset();
        QCOMPARE(failure.text, kDiskFull);
    }

    void realFileSystem()
    {
        const QString folder =
            testRoot() + QStringLiteral("/tmpfs-") + QUuid::createUuid().toString(QUuid::Id128);
        QVERIFY(QDir().mkpath(folder));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--tmpfs"), folder});
        QVERIFY(child.waitForFinished(60000));
        if (child.exitCode() == kNoNamespace)
            QSKIP("no tmpfs can be mounted here (needs root and mount namespaces)");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QStringList found;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
            found << QString::fromUtf8(line);
        found.removeAll(QString());
        QCOMPARE(found, (QStringList{QStringLiteral("whole ") + kDiskFull,
                                     QStringLiteral("streamed ") + kDiskFull,
                                     QStringLiteral("copy older"),
                                     QStringLiteral("files 7_Bericht.pdf"),
                                     QStringLiteral("listing ") + kDiskFull,
                                     QStringLiteral("cached older")}));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--tmpfs") == 0) {
        QCoreApplication app(argc, argv);
        return runOnTmpfs(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    DiskFullTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_disk_full.moc"
