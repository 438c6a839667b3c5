// The main screen around its reloads and notices: the list keeps its place
// and its focused card, a pull refreshes also an empty or failed listing,
// the expired sign-in claims a known state only over cached cards, and a
// long notice wraps and is read out whole.

#include "documents_window.h"
#include "scripted_server.h"

#include "look/accessibility.h"
#include "look/fonts.h"

#include <QQuickStyle>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

const QString kExpiredLong = QStringLiteral(
    "Der Server nimmt die Anmeldung nicht mehr an. Angezeigt wird der zuletzt bekannte Stand.");
const QString kExpiredShort = QStringLiteral("Der Server nimmt die Anmeldung nicht mehr an.");

// Drags the area down by `distance` pixels, as a finger or mouse would.
void pullDown(QQuickWindow *window, QQuickItem *area, int distance)
{
    const QPoint start = area->mapToScene(QPointF(area->width() / 2, 40)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(window, start + QPoint(0, distance * step / 10), 16);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, distance), 16);
}

} // namespace

class DocumentsReloadsTest : public QObject {
    Q_OBJECT

private:
    DocumentsWindow w;
    LocalStoreOptions options;

    QQuickItem *item(const char *name) { return w.item(name); }

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        look::installFonts();
        look::installAccessibility();
    }

    void init() { options = freshOptions(); }
    void cleanup() { w.close(); }

    // A reload of the folder on screen keeps the scroll position and the
    // card that has the focus, even when entries above it come and go.
    void reloadKeepsPlace()
    {
        ScriptedServer server;
        server.enqueueOk(listingJson({{1, QStringLiteral("Archiv")}}, documents(100, 40)));
        QVERIFY(w.open(server.baseUrl(), options));
        QVERIFY(w.settle());
        QQuickItem *list = item("cardList");
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 30),
                                  Q_ARG(int, 1 /* ListView.Center */));
        list->setProperty("currentIndex", 30);
        list->forceActiveFocus();
        QTest::qWait(100);
        QQuickItem *focused = w.card(30);
        QVERIFY(focused);
        QVERIFY(focused->hasActiveFocus());
        const qreal before = list->property("contentY").toReal();
        const qint64 id = w.state->listing()
                              ->data(w.state->listing()->index(30), ListingModel::EntryIdRole)
                              .toLongLong();

        // Beleg 103 goes, Beleg 200 comes after the others.
        QList<DocumentFixture> changed = documents(100, 40);
        changed.removeAt(3);
        changed.append({200, QStringLiteral("Neu.pdf")});
        server.enqueueOk(listingJson({{1, QStringLiteral("Archiv")}}, changed));
        QTest::keyClick(w.window, Qt::Key_F5);
        QVERIFY(server.waitForRequests(2, kWait));
        QVERIFY(w.settle());

        // The view takes the change in at its next layout.
        const auto currentId = [&] {
            const int current = list->property("currentIndex").toInt();
            return w.state->listing()
                ->data(w.state->listing()->index(current), ListingModel::EntryIdRole)
                .toLongLong();
        };
        QTRY_COMPARE(currentId(), id);
        const int current = list->property("currentIndex").toInt();
        QCOMPARE(w.card(current), focused);
        QVERIFY(focused->hasActiveFocus());
        // One card less above: the view moved by at most that card.
        QVERIFY(qAbs(list->property("contentY").toReal() - before) <= focused->height() + 8);
        QCOMPARE(w.state->listing()->rowCount(), 41);
    }

    // Entering another folder starts at its top, as before.
    void newFolderStartsAtTop()
    {
        ScriptedServer server;
        server.enqueueOk(listingJson({{1, QStringLiteral("Archiv")}}, documents(100, 40)));
        QVERIFY(w.open(server.baseUrl(), options));
        QVERIFY(w.settle());
        server.enqueueOk(listingJson({}, documents(300, 40)));
        QMetaObject::invokeMethod(w.state, "activate", Q_ARG(int, 0));
        QVERIFY(server.waitForRequests(2, kWait));
        QVERIFY(w.settle());
        QQuickItem *list = item("cardList");
        QTRY_VERIFY(list->property("atYBeginning").toBool());
    }

    // A pull refreshes the area also when it holds no cards.
    void pullWithoutCards_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::newRow("empty folder") << false;
        QTest::newRow("failed without cache") << true;
    }

    void pullWithoutCards()
    {
        QFETCH(bool, failed);
        ScriptedServer server;
        if (failed)
            server.enqueueError(QStringLiteral("Wartung."), 503);
        else
            server.enqueueOk(listingJson({}, {}));
        QVERIFY(w.open(server.baseUrl(), options));
        QVERIFY(w.settle());
        QCOMPARE(w.state->listState(), failed ? QStringLiteral("error") : QStringLiteral("empty"));

        server.enqueueOk(listingJson({}, documents(1, 2)));
        pullDown(w.window, item("documentList"), 320);
        QVERIFY(server.waitForRequests(2, kWait));
        QVERIFY(w.settle());
        QCOMPARE(w.state->listState(), QStringLiteral("list"));
        QTRY_VERIFY(!shown(item("pullIndicator")));
    }

    // The expired sign-in speaks of a known state only over cached cards.
    void expiredBanner_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QString>("text");
        QTest::newRow("cached cards") << true << kExpiredLong;
        QTest::newRow("nothing cached") << false << kExpiredShort;
    }

    void expiredBanner()
    {
        QFETCH(bool, cached);
        QFETCH(QString, text);
        if (cached)
            putPreference(options, LocalStore::cacheKey(std::nullopt),
                          QStringLiteral(R"({"ordner":[{"id":1,"name":"Alt"}]})"));
        ScriptedServer server;
        server.enqueueError(QStringLiteral("Nicht angemeldet."), 401);
        QVERIFY(w.open(server.baseUrl(), options));
        QVERIFY(w.settle());
        QVERIFY(w.state->signInExpired());
        QQuickItem *banner = item("signInExpiredBanner");
        QVERIFY(shown(banner));
        QQuickItem *message = item("signInExpiredText");
        QCOMPARE(message->property("text").toString(), text);
        QCOMPARE(accessibleName(message), text);
    }

    // A long notice wraps onto up to three lines; screen readers get all of it.
    void longNoticeWraps()
    {
        ScriptedServer server;
        server.enqueueOk(listingJson({}, documents(1, 2)));
        QVERIFY(w.open(server.baseUrl(), options));
        QVERIFY(w.settle());
        QString text = QStringLiteral("12 hochgeladen, 12 fehlgeschlagen (");
        for (int i = 0; i < 12; ++i)
            text += QStringLiteral("Jahresabschluss-Entwurf-%1.pdf, ").arg(i);
        text += QStringLiteral("Ende.pdf)");
        w.state->notify(text);
        QObject *bar = findByName(w.window, QStringLiteral("snackbar"));
        QVERIFY(bar);
        QTRY_VERIFY(bar->property("opened").toBool());
        QQuickItem *label = item("snackbarText");
        QCOMPARE(label->property("lineCount").toInt(), 3);
        QVERIFY(label->property("truncated").toBool());
        QCOMPARE(accessibleName(label), text);
        QVERIFY(bar->property("height").toReal() > 48);
        if (const Recorder recorder; recorder.enabled())
            QVERIFY(recorder.save(w.window, QStringLiteral("notice-wrapped")));

        w.state->notify(QStringLiteral("Ordner angelegt."));
        QTRY_COMPARE(label->property("lineCount").toInt(), 1);
        QTRY_COMPARE(bar->property("height").toReal(), 48.0);
    }
};

QTEST_MAIN(DocumentsReloadsTest)
#include "test_documents_reloads.moc"
