// A writer killed (SIGKILL) at random moments while it stores listings and
// offline copies through the real storage layer. Every next start of the
// writer first looks at what the last one left: the database opens and is
// sound, no listing is half-written, no temporary file is left, every copy
// is whole, and nothing that was stored before is lost or older.
//
// The same program is the writer: "--writer <data folder> <seed>" checks,
// prints what it found and "ready", then writes until it is killed.

#include "store_test_util.h"

#include "storage/local_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTextStream>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <cstdio>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

constexpr int kFolders = 4;
constexpr int kDocuments = 6;
constexpr int kKills = 220;

// Folder f's listing as written for generation g: one sub-folder that names
// the generation, and 1 + g % 40 documents whose names do too.
FolderListing listingAt(int folder, qint64 generation)
{
    FolderListing listing;
    listing.folders.append(SafeFolder{generation, QStringLiteral("Stand %1").arg(generation)});
    const int count = 1 + int(generation % 40);
    for (int i = 0; i < count; ++i)
        listing.docs.append(
            document(folder * 1000 + i, QStringLiteral("f%1-g%2-%3.pdf").arg(folder).arg(generation).arg(i)));
    return listing;
}

SafeDocument copyDocument(int id)
{
    return document(id, QStringLiteral("Kopie %1.bin").arg(id));
}

// The content of document d's copy for generation g: a head naming both and
// the size, then bytes that follow from them, so a copy checks itself.
QByteArray copyAt(int id, qint64 generation)
{
    const int size = 512 + int((id * 7919 + generation * 104729) % 300000);
    QByteArray bytes = QStringLiteral("aktenhort-copy %1 %2 %3\n")
                           .arg(id)
                           .arg(generation)
                           .arg(size)
                           .toLatin1();
    QRandomGenerator content(quint32(id * 1000003 + generation));
    const qsizetype head = bytes.size();
    bytes.resize(head + size);
    for (qsizetype i = head; i < bytes.size(); ++i)
        bytes[i] = char(content.bounded(256));
    return bytes;
}

// The generation of a whole copy; -1 for anything else.
qint64 generationOf(int id, const QByteArray &bytes)
{
    const QList<QByteArray> head = bytes.left(bytes.indexOf('\n')).split(' ');
    if (head.size() != 4 || head[0] != "aktenhort-copy" || head[1].toInt() != id)
        return -1;
    const qint64 generation = head[2].toLongLong();
    return copyAt(id, generation) == bytes ? generation : -1;
}

// ---- the writer -------------------------------------------------------------

struct Writer {
    LocalStoreOptions options;
    QTextStream out{stdout};
    QHash<int, qint64> listingGeneration;
    QHash<int, qint64> copyGeneration;

    void report(const QString &line)
    {
        out << line << '\n';
        out.flush();
    }

    // What the last writer left, as the next start finds it. False after a
    // "fail" line.
    bool check()
    {
        LocalStore store(options);
        // The first use of the store, as at a program start.
        try {
            awaitTask(store.isBetaBannerDismissed());
        } catch (const std::exception &e) {
            report(QStringLiteral("fail the database does not open: ") + QString::fromUtf8(e.what()));
            return false;
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(storage::PreferenceStore::databasePath(options.dataDir));
            QString verdict;
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
                    verdict = query.value(0).toString();
            }
            if (verdict != u"ok") {
                report(QStringLiteral("fail integrity check: ") + verdict);
                return false;
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));

        const QDir offline(options.dataDir + QStringLiteral("/aktenhort_offline"));
        for (const QString &name : offline.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (name.endsWith(u".part")) {
                report(QStringLiteral("fail a temporary file survived the start: ") + name);
                return false;
            }
        }

        for (int folder = 1; folder <= kFolders; ++folder) {
            CachedListing listing;
            try {
                listing = awaitTask(store.loadCachedFolderContents(folder));
            } catch (const std::exception &e) {
                report(QStringLiteral("fail listing %1 cannot be read: %2")
                           .arg(folder)
                           .arg(QString::fromUtf8(e.what())));
                return false;
            }
            qint64 generation = 0;
            if (!listing.isEmpty()) {
                generation = listing.folders.value(0).id;
                const FolderListing expected = listingAt(folder, generation);
                if (listing.folders.size() != 1 || listing.folders[0].name != expected.folders[0].name ||
                    listing.docs.size() != expected.docs.size()) {
                    report(QStringLiteral("fail listing %1 is half-written").arg(folder));
                    return false;
                }
                for (qsizetype i = 0; i < listing.docs.size(); ++i) {
                    if (listing.docs[i].id != expected.docs[i].id ||
                        listing.docs[i].originalFilename != expected.docs[i].originalFilename) {
                        report(QStringLiteral("fail listing %1 mixes generations").arg(folder));
                        return false;
                    }
                }
            }
            listingGeneration[folder] = generation;
            report(QStringLiteral("listing %1 %2").arg(folder).arg(generation));
        }

        for (int id = 1; id <= kDocuments; ++id) {
            const QString path = awaitTask(store.offlineFilePath(copyDocument(id)));
            qint64 generation = 0;
            if (QFileInfo::exists(path)) {
                generation = generationOf(id, readFile(path));
                if (generation < 0) {
                    report(QStringLiteral("fail copy %1 is not whole").arg(id));
                    return false;
                }
            }
            copyGeneration[id] = generation;
            report(QStringLiteral("copy %1 %2").arg(id).arg(generation));
        }
        return true;
    }

    // Writes listings and copies (whole, and streamed in blocks) until killed.
    QCoro::Task<> writeForever(quint32 seed)
    {
        LocalStore store(options);
        QRandomGenerator random(seed);
        for (;;) {
            const int what = random.bounded(3);
            if (what == 0) {
                const int folder = 1 + random.bounded(kFolders);
                const FolderListing listing = listingAt(folder, ++listingGeneration[folder]);
                auto write = store.cacheFolderContents(folder, listing.folders, listing.docs);
                co_await write;
                continue;
            }
            const int id = 1 + random.bounded(kDocuments);
            const QByteArray bytes = copyAt(id, ++copyGeneration[id]);
            if (what == 1) {
                auto save = store.saveOfflineFile(copyDocument(id), bytes);
                co_await save;
                continue;
            }
            auto begin = store.beginOfflineCopy(copyDocument(id));
            const std::shared_ptr<OfflineCopy> copy = co_await begin;
            for (qsizetype at = 0; at < bytes.size(); at += 16384)
                copy->write(bytes.constData() + at, qMin<qsizetype>(16384, bytes.size() - at));
            auto commit = copy->commit();
            co_await commit;
        }
    }
};

int runWriter(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Writer writer;
    writer.options.dataDir = QString::fromLocal8Bit(argv[2]);
    writer.options.keyringService = QStringLiteral("Aktenhort-crash-test");
    if (!writer.check())
        return 3;
    writer.report(QStringLiteral("ready"));
    if (argc > 3 && qstrcmp(argv[3], "check") == 0)
        return 0;
    auto writing = writer.writeForever(quint32(QByteArray(argv[3]).toUInt()));
    return app.exec();
}

} // namespace

class CrashSafetyTest : public QObject {
    Q_OBJECT

private:
    // Starts a writer and reads what it found at its start; false (test
    // failed) when it found something wrong.
    bool startChecked(QProcess &writer, const QString &dataDir, const QString &mode,
                      QHash<QString, qint64> &seen)
    {
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--writer"), dataDir, mode});
        QByteArray output;
        while (!output.contains("ready\n")) {
            if (!writer.waitForReadyRead(20000)) {
                qWarning("writer output: %s\n%s", output.constData(),
                         writer.readAllStandardError().constData());
                return false;
            }
            output += writer.readAllStandardOutput();
        }
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("fail")) {
                qWarning("%s", line.constData());
                return false;
            }
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3)
                continue;
            // Nothing stored before goes missing or back to an older state.
            const QString key = QString::fromLatin1(parts[0] + ' ' + parts[1]);
            const qint64 generation = parts[2].toLongLong();
            if (generation < seen.value(key)) {
                qWarning("%s went back from generation %lld to %lld", qPrintable(key),
                         seen.value(key), generation);
                return false;
            }
            seen[key] = generation;
        }
        return true;
    }

private slots:
    void killedAtRandomMoments()
    {
        const QString dataDir =
            testRoot() + QStringLiteral("/crash-") + QUuid::createUuid().toString(QUuid::Id128);
        const quint32 seed = qEnvironmentVariableIsSet("AKTENHORT_CRASH_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("AKTENHORT_CRASH_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u (AKTENHORT_CRASH_SEED repeats a run)", seed);
        QRandomGenerator random(seed);
        QHash<QString, qint64> seen;
        QElapsedTimer clock;
        clock.start();
        int kills = 0;
        int duringStart = 0;
        for (; kills < kKills; ++kills) {
            QProcess writer;
            // One kill in eight comes while the writer starts (and cleans up).
            if (random.bounded(8) == 0) {
                writer.start(QCoreApplication::applicationFilePath(),
                             {QStringLiteral("--writer"), dataDir, QString::number(random.generate())});
                QVERIFY(writer.waitForStarted());
                QTest::qSleep(random.bounded(40));
                ++duringStart;
            } else {
                QVERIFY2(startChecked(writer, dataDir, QString::number(random.generate()), seen),
                         qPrintable(QStringLiteral("at the start after kill %1").arg(kills)));
                QVERIFY2(!writer.waitForFinished(random.bounded(1, 80)), "the writer stopped");
            }
            writer.kill();
            QVERIFY(writer.waitForFinished());
        }
        QProcess last;
        QVERIFY2(startChecked(last, dataDir, QStringLiteral("check"), seen), "after the last kill");
        QVERIFY(last.waitForFinished());
        QCOMPARE(last.exitCode(), 0);

        // The writers got somewhere between the kills.
        qint64 listings = 0;
        qint64 copies = 0;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            (it.key().startsWith(u"listing") ? listings : copies) += it.value();
        QVERIFY(listings > kFolders);
        QVERIFY(copies > kDocuments);
        qInfo("%d kills (%d while starting) survived in %lld ms; %lld listings and %lld copies "
              "written",
              kills, duringStart, clock.elapsed(), listings, copies);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(argc, argv);
    QCoreApplication app(argc, argv);
    CrashSafetyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_crash_safety.moc"
