// What the main screen shows and allows in each state, in a real window:
// the title area, the listing area, each card state, the keyboard.

#include "documents_window.h"
#include "scripted_server.h"
#include "view_support.h"

#include "look/accessibility.h"
#include "look/fonts.h"
#include "look/theme.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// The QML module is linked in as a static plugin. This reference keeps it in the binary and
// registers it, and without it the engine would not find the module's types.
Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// Four rows in the server's order: 0 Verträge, 1 Rechnungen, 2 Bericht.pdf with a password, 3
// Foto.png. The tests address cards by these numbers, so a changed order or count breaks their row
// indexes, the "4 Einträge" texts and the name lists in sortMenu. Verträge stands before
// Rechnungen on purpose for sorting: by name the two swap places.
const QByteArray kListing =
    listingJson({{1, QStringLiteral("Verträge")}, {2, QStringLiteral("Rechnungen")}},
                {{10, QStringLiteral("Bericht.pdf"), QStringLiteral("application/pdf"), true},
                 {11, QStringLiteral("Foto.png"), QStringLiteral("image/png")}});

} // namespace

// Each test scripts the answers of a local server or fills the local store first, then opens the
// real window, lets it settle, and compares items found by object name with what the state should
// show. An answer has to be queued before the click or key that causes its request. Expected texts
// are the German ones the user sees.
class DocumentsViewsTest : public QObject {
    Q_OBJECT

private:
    // Has to stay the first member: the three references below bind to its fields, and members are
    // initialised in the order of their declaration.
    DocumentsWindow w;
    // These are references to the smart pointer and to the raw pointers themselves, not copies of
    // their values. They therefore show whatever the latest open() has put into w, also when one
    // test opens the window several times.
    std::unique_ptr<QQmlApplicationEngine> &engine = w.engine;
    QQuickWindow *&window = w.window;
    DocumentsScreenState *&state = w.state;
    LocalStoreOptions options;

    QQuickItem *item(const char *name) { return w.item(name); }
    bool settle() { return w.settle(); }
    // QVERIFY returns only from the function it stands in. When opening fails, the test is marked
    // as failed but the calling test goes on with its next line. A test that needs another width
    // calls w.open directly, as narrowCards does.
    void open(const QString &baseUrl) { QVERIFY(w.open(baseUrl, options)); }
    QQuickItem *card(int row) { return w.card(row); }
    QQuickItem *inCard(int row, const char *name) { return w.inCard(row, name); }

private slots:
    void initTestCase()
    {
        // Qt Quick Controls fixes its style when the first controls are loaded, so this comes
        // before any window is opened. A fixed style also keeps the controls from depending on the
        // platform the tests run on.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        look::installFonts();
        look::installAccessibility();
    }

    // Runs before each test function and again before each data row. A test that wants cached
    // listings or downloaded files puts them into these options before it calls open().
    void init() { options = freshOptions(); }

    // Runs also when a check has left the test early. By then the test's local server is already
    // destroyed, so a test that opens a second window closes the first one itself.
    void cleanup() { w.close(); }

    // The title area at the root, one level down and back up.
    void titleArea()
    {
        ScriptedServer server;
        server.enqueueOk(kListing);
        open(server.baseUrl());
        QVERIFY(settle());
        QCOMPARE(item("title")->property("text").toString(), QStringLiteral("Dokumente"));
        QCOMPARE(item("subtitle")->property("text").toString(), QStringLiteral("4 Einträge"));
        QVERIFY(!shown(item("backButton")));

        // Queued before the click, because the click sends the request for the folder. The single
        // document makes the subtitle below use the singular, "1 Eintrag", where the root had "4
        // Einträge".
        server.enqueueOk(listingJson({}, {{20, QStringLiteral("Mietvertrag.pdf")}}));
        click(card(0));
        // The title follows at once; the old cards stay until the answer.
        QCOMPARE(item("title")->property("text").toString(), QStringLiteral("Verträge"));
        QVERIFY(shown(item("backButton")));
        QCOMPARE(accessibleName(item("backButton")), QStringLiteral("Back"));
        QVERIFY(settle());
        QCOMPARE(item("subtitle")->property("text").toString(), QStringLiteral("1 Eintrag"));

        // The window's back request goes up a level instead of leaving.
        server.enqueueOk(kListing);
        // Escape goes up a level here because no filter is open. With an open filter the same key
        // closes the filter, as the keyboard test checks.
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(item("title")->property("text").toString(), QStringLiteral("Dokumente"));
        QVERIFY(settle());
        // Enters the second folder and leaves it by Alt+Left without settling in between, so the
        // title has to follow both steps without waiting for a listing. Two answers are queued,
        // one for the folder and one for the root.
        server.enqueueOk(listingJson({}, {}));
        click(card(1));
        QCOMPARE(item("title")->property("text").toString(), QStringLiteral("Rechnungen"));
        server.enqueueOk(kListing);
        QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(item("title")->property("text").toString(), QStringLiteral("Dokumente"));
        QVERIFY(settle());
    }

    // Offline: the marker in the error colour, no new folder and no upload;
    // refresh, info and sign-out stay.
    void offlineControls()
    {
        // The key made from nullopt is the one for the root folder. With this entry in place the
        // closed port below leads to the last known cards; without it there would be nothing to
        // show but the failure.
        putPreference(options, LocalStore::cacheKey(std::nullopt),
                      QStringLiteral(R"({"ordner":[{"id":1,"name":"Alt"}]})"));
        open(closedPortAddress());
        QVERIFY(settle());
        QQuickItem *subtitle = item("subtitle");
        QCOMPARE(subtitle->property("text").toString(),
                 QStringLiteral("Offline · zuletzt bekannter Stand"));
        // The theme object is taken from the window's own engine, so the comparison follows the
        // theme and the test does not have to repeat a colour value.
        auto *theme = engine->singletonInstance<look::Theme *>(qmlTypeId("Aktenhort", 1, 0, "Theme"));
        QVERIFY(theme);
        QCOMPARE(subtitle->property("color").value<QColor>(), theme->error());
        QVERIFY(!item("newFolderButton")->isEnabled());
        QVERIFY(!item("uploadButton")->isEnabled());
        for (const char *name : {"refreshButton", "infoButton", "logoutButton"})
            QVERIFY2(item(name)->isEnabled(), name);
    }

    // What the listing area shows: progress, failure, empty folder or cards.
    void listingArea_data()
    {
        // The columns are QString although the rows stream plain literals, since QTest turns a
        // const char pointer into a QString. An empty text means that the shown area has no
        // message to compare.
        QTest::addColumn<QString>("answer"); // "hold", "fail", "empty", "list"
        QTest::addColumn<QString>("shownItem");
        QTest::addColumn<QString>("text");
        QTest::newRow("loading") << "hold"
                                 << "listProgress"
                                 << "";
        // The answer for this row has the status 502 and a body that is not JSON. The expected
        // message carries that status in brackets.
        QTest::newRow("failure without cache") << "fail"
                                               << "errorState"
                                               << "Ungueltige Antwort vom Server (502).";
        QTest::newRow("empty folder") << "empty"
                                      << "emptyState"
                                      << "Dieser Ordner ist leer.";
        QTest::newRow("cards") << "list"
                               << "cardList"
                               << "";
    }

    void listingArea()
    {
        QFETCH(QString, answer);
        QFETCH(QString, shownItem);
        QFETCH(QString, text);
        ScriptedServer server;
        // No answer is queued in this test, so the first request is held open until it is answered
        // by its index. That lets the "hold" row look at the screen in the middle of loading.
        server.holdUnscripted();
        open(server.baseUrl());
        // An answer by index needs a request that has arrived, so this wait comes before answer(0)
        // and answerOk(0).
        QVERIFY(server.waitForRequests(1));
        if (answer == u"fail")
            server.answer(0, "HTTP/1.1 502 Bad Gateway\r\nContent-Type: "
                                "text/html\r\nContent-Length: 4\r\n\r\nnope");
        else if (answer == u"empty")
            server.answerOk(0, "{}");
        else if (answer == u"list")
            server.answerOk(0, kListing);
        // The "hold" row never gets its answer, so it skips settling and goes straight to the
        // checks while the load is still running.
        if (answer != u"hold")
            QVERIFY(settle());
        // All four areas are checked in each row, not just the expected one. In the "fail" row
        // errorState has to be shown and the other three hidden, so two areas on top of each other
        // fail the test as well.
        const QStringList areas = {"listProgress", "errorState", "emptyState", "cardList"};
        for (const QString &area : areas)
            QCOMPARE(shown(findItem(window, area)), area == shownItem);
        if (!text.isEmpty()) {
            const QString all = findItem(window, shownItem)->property("text").toString();
            QCOMPARE(all, text);
        }
    }

    // Each state of a document card: badge, trailing icon and buttons.
    void cardStates_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("downloaded");
        QTest::newRow("not downloaded, online") << false << false;
        QTest::newRow("downloaded, online") << false << true;
        QTest::newRow("not downloaded, offline") << true << false;
        QTest::newRow("downloaded, offline") << true << true;
    }

    void cardStates()
    {
        QFETCH(bool, offline);
        QFETCH(bool, downloaded);
        ScriptedServer server;
        // The same fixture as in the listing further down. The matching id 10 ties the stored file
        // to the card, so a different id in one of the two places would make the downloaded rows
        // look not downloaded.
        const SafeDocument report = SafeDocument::fromJson(documentJson(
            {10, QStringLiteral("Bericht.pdf"), QStringLiteral("application/pdf"), true}));
        // Done before the window opens, so the first listing already finds the file. The temporary
        // store lives until the end of the statement, and awaitTask finishes the saving within it.
        if (downloaded)
            awaitTask(LocalStore(options).saveOfflineFile(report, "x"));
        if (offline) {
            // The cached listing is built with the document's own cache form. With it in place the
            // 502 below counts as offline and the card stays; in listingArea the same status
            // without a cache ends in the error state.
            putPreference(options, LocalStore::cacheKey(std::nullopt),
                          QString::fromUtf8(R"({"dokumente":[)" +
                                            QByteArray::fromStdString(report.toCacheJson().dump()) +
                                            "]}"));
            server.enqueue(502, "<html></html>", "text/html");
        } else {
            server.enqueueOk(listingJson({}, {{10, QStringLiteral("Bericht.pdf"),
                                               QStringLiteral("application/pdf"), true}}));
        }
        open(server.baseUrl());
        QVERIFY(settle());
        QCOMPARE(state->offline(), offline);
        // The view creates its cards at a later layout, so card(0) may still be null right after
        // settling. The lambda returns the pointer, which counts as true once the card exists.
        QVERIFY(QTest::qWaitFor([&] { return card(0); }));
        // Badge and trailing icon depend only on whether the file is downloaded, not on the
        // connection. For a downloaded document they are check_circle and open_in_new in the
        // online row and in the offline row alike.
        QCOMPARE(inCard(0, "badgeIcon")->property("name").toString(),
                 downloaded ? QStringLiteral("check_circle") : QStringLiteral("description"));
        QCOMPARE(inCard(0, "tapHint")->property("name").toString(),
                 downloaded ? QStringLiteral("open_in_new") : QStringLiteral("download"));
        QVERIFY(shown(inCard(0, "tapHint")));
        QVERIFY(shown(inCard(0, "lockMark")));
        QVERIFY(!shown(inCard(0, "adminMark")));
        // The history button is the only one of these items that goes away offline. The delete
        // button is shown in all four rows.
        QCOMPARE(shown(inCard(0, "historyButton")), !offline);
        QVERIFY(shown(inCard(0, "deleteButton")));
        QVERIFY(!shown(inCard(0, "cardProgress")));
        QCOMPARE(accessibleName(inCard(0, "historyButton")), QStringLiteral("Versionsverlauf"));
        QCOMPARE(accessibleName(inCard(0, "deleteButton")), QStringLiteral("Löschen"));
        // The read-out name is put together from parts: file name, password, offline copy, then
        // size and date. Only the part about the offline copy changes between the rows. Size and
        // date come from the fixture's defaults, so a change there shows up here.
        QCOMPARE(accessibleName(inCard(0, "card")),
                 downloaded
                     ? QStringLiteral(
                           "Bericht.pdf, passwortgeschützt, offline verfügbar, 2 KB · 05.03.2024")
                     : QStringLiteral("Bericht.pdf, passwortgeschützt, 2 KB · 05.03.2024"));
    }

    // A running download: only the progress indicator, no gestures.
    void busyCard()
    {
        ScriptedServer server;
        // Nothing is scripted, so both requests are held: the listing is answered by hand as
        // number 0, and the download, number 1, stays open. That keeps the card busy for the rest
        // of the test.
        server.holdUnscripted();
        open(server.baseUrl());
        QVERIFY(server.waitForRequests(1));
        server.answerOk(
            0, listingJson({}, {{11, QStringLiteral("Foto.png"), QStringLiteral("image/png")}}));
        QVERIFY(settle());
        QVERIFY(QTest::qWaitFor([&] { return card(0); }));
        click(inCard(0, "card"));
        QVERIFY(server.waitForRequests(2));
        QVERIFY(QTest::qWaitFor([&] { return shown(inCard(0, "cardProgress")); }));
        for (const char *name : {"tapHint", "historyButton", "deleteButton"})
            QVERIFY2(!shown(inCard(0, name)), name);
        // A second click on the busy card must not start another download. The wait gives a wrong
        // request time to arrive before the count, which stays at 2: the listing and one download.
        click(inCard(0, "card"));
        QTest::qWait(200);
        QCOMPARE(server.requests().size(), 2);
    }

    // Ctrl+F narrows the cards, Escape clears and closes the filter; F5 and
    // Ctrl+R refresh.
    void keyboard()
    {
        ScriptedServer server;
        server.enqueueOk(kListing);
        open(server.baseUrl());
        QVERIFY(settle());
        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(shown(item("filterField")));
        QVERIFY(item("filterField")->hasActiveFocus());
        // Typed in lower case to find "Bericht.pdf", so the filter has to ignore case. One of the
        // four rows is left.
        typeText(window, QStringLiteral("bericht"));
        QCOMPARE(item("subtitle")->property("text").toString(),
                 QStringLiteral("1 von 4 Einträgen"));
        QVERIFY(shown(item("subtitle")));
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!shown(item("filterField")));
        // Hiding the field is not enough: the text has to be empty and all four cards have to be
        // back, or a closed filter would go on hiding cards.
        QCOMPARE(state->filterText(), QString());
        QCOMPARE(state->listing()->shownCount(), 4);

        for (const auto &[key, modifiers] :
             {std::pair{Qt::Key_F5, Qt::NoModifier}, std::pair{Qt::Key_R, Qt::ControlModifier}}) {
            // Counts from the requests made so far, so each key has to cause a request of its own
            // and cannot pass on the one before it.
            const int before = server.requests().size();
            server.enqueueOk(kListing);
            QTest::keyClick(window, key, modifiers);
            QVERIFY(server.waitForRequests(before + 1));
            QVERIFY(settle());
        }

        // Arrow keys move through the cards; Enter opens the focused one.
        item("cardList")->forceActiveFocus();
        // Moves from row 0 to row 1, which is why Enter opens Rechnungen and not Verträge. The
        // empty listing is queued before Enter sends the request.
        QTest::keyClick(window, Qt::Key_Down);
        server.enqueueOk(listingJson({}, {}));
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(state->title(), QStringLiteral("Rechnungen"));
        QVERIFY(settle());
    }

    // A card's menu comes by right click, the Menu key and Shift+F10 alike,
    // opens nothing by itself, and offers what the card allows.
    void cardMenu()
    {
        ScriptedServer server;
        server.enqueueOk(kListing);
        open(server.baseUrl());
        QVERIFY(settle());
        // Made when first opened.
        QVERIFY(!window->findChild<QObject *>(QStringLiteral("cardMenu")));
        // Looked up anew on each call, because the menu does not exist before its first opening.
        // entry() uses the result without a check and may only be called once opened() has been
        // true.
        const auto menu = [&] { return window->findChild<QObject *>(QStringLiteral("cardMenu")); };
        const auto entry = [&](const char *name) {
            return menu()->findChild<QQuickItem *>(QString::fromLatin1(name));
        };
        const auto opened = [&] { return menu() && menu()->property("opened").toBool(); };

        // An item gets active focus only in an active window, and the check on card(0) below
        // depends on that.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        item("cardList")->forceActiveFocus();
        // Down and then Up brings the keyboard back to row 0 by way of the list's own key
        // handling, so the focus ends on the card itself and not just on the list.
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Up);
        QVERIFY(QTest::qWaitFor([&] { return card(0) && card(0)->hasActiveFocus(); }, kWait));
        // Way 0 is the Menu key, 1 is Shift+F10, 2 is a right click on the middle of the card. The
        // number is the message of a failed wait, so the log tells which way did not open the
        // menu.
        for (int way = 0; way < 3; ++way) {
            if (way == 0) {
                QTest::keyClick(window, Qt::Key_Menu);
            } else if (way == 1) {
                QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
            } else {
                const QPointF centre = card(0)->mapToScene(
                    QPointF(card(0)->width() / 2, card(0)->height() / 2));
                QTest::mouseClick(window, Qt::RightButton, {}, centre.toPoint());
            }
            QVERIFY2(QTest::qWaitFor(opened, kWait), qPrintable(QString::number(way)));
            // The title names the card the menu belongs to, here the folder in row 0. A folder
            // offers to be kept offline but has no version history. No copies were stored in this
            // test, and the entry to remove them is hidden.
            QCOMPARE(menu()->property("title").toString(), QStringLiteral("Aktionen für „Verträge“"));
            QVERIFY(entry("menuKeepOffline")->isVisible());
            QVERIFY(entry("menuKeepOffline")->isEnabled());
            QVERIFY(!entry("menuHistory")->isVisible());
            QVERIFY(!entry("menuRemoveCopies")->isVisible());
            QTest::keyClick(window, Qt::Key_Escape);
            // The next way has to start with a closed menu. If this wait were left out, opened()
            // could still be true from the round before and the next key would be tested by
            // nothing.
            QVERIFY(QTest::qWaitFor([&] { return !opened(); }, kWait));
            // Nothing was opened on the way.
            QCOMPARE(state->title(), QStringLiteral("Dokumente"));
        }

        // A document's menu: its versions and its deletion, no folder actions.
        QMetaObject::invokeMethod(item("cardList"), "positionViewAtIndex", Q_ARG(int, 2),
                                  Q_ARG(int, 0));
        // Row 2 is Bericht.pdf. The list is first scrolled so that this row is at its start, which
        // gives the row a card that can take the focus.
        item("cardList")->setProperty("currentIndex", 2);
        item("cardList")->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Menu);
        QVERIFY(QTest::qWaitFor(opened, kWait));
        QVERIFY(entry("menuHistory")->isVisible() && entry("menuHistory")->isEnabled());
        QVERIFY(!entry("menuKeepOffline")->isVisible());
        QVERIFY(entry("menuDelete")->isEnabled());
        QTest::keyClick(window, Qt::Key_Escape);
    }

    // In a narrow window a document card's buttons fold into "Weitere
    // Aktionen", which opens the card's menu by click, Enter, Space and a
    // screen reader's press alike; wide, the buttons are there instead.
    void narrowCards()
    {
        ScriptedServer server;
        server.enqueueOk(kListing);
        // Opens at a width of 400 from the start, so the card is laid out narrow at once. The
        // widening at the end then tests the change between both layouts on the same card.
        QVERIFY(w.open(server.baseUrl(), options, 400));
        QVERIFY(settle());
        QVERIFY(QTest::qWaitFor([&] { return card(2); }, kWait));
        // Made when first opened.
        QVERIFY(!window->findChild<QObject *>(QStringLiteral("cardMenu")));
        const auto menu = [&] { return window->findChild<QObject *>(QStringLiteral("cardMenu")); };
        const auto opened = [&] { return menu() && menu()->property("opened").toBool(); };
        // Asks for the button again on each use and keeps no pointer to it, since the view may
        // build its cards anew.
        const auto more = [&] { return inCard(2, "moreButton"); };
        QVERIFY(shown(more()));
        QCOMPARE(accessibleName(more()), QStringLiteral("Weitere Aktionen"));
        for (const char *name : {"historyButton", "deleteButton"})
            QVERIFY2(!shown(inCard(2, name)), name);
        QVERIFY(!shown(inCard(0, "moreButton"))); // a folder has no buttons to fold

        // Way 0 is a click, 1 is Enter, 2 is Space, 3 is the press action of the accessibility
        // interface. The last one goes past mouse and keyboard, as a screen reader does, and so
        // needs a test of its own.
        for (int way = 0; way < 4; ++way) {
            if (way == 0) {
                click(more());
            } else if (way < 3) {
                more()->forceActiveFocus(Qt::TabFocusReason);
                QTest::keyClick(window, way == 1 ? Qt::Key_Return : Qt::Key_Space);
            } else {
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(more());
                QVERIFY(face && face->actionInterface());
                face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            }
            QVERIFY2(QTest::qWaitFor(opened, kWait), qPrintable(QString::number(way)));
            QCOMPARE(menu()->property("title").toString(),
                     QStringLiteral("Aktionen für „Bericht.pdf“"));
            QQuickItem *saveAs = menu()->findChild<QQuickItem *>(QStringLiteral("menuSaveAs"));
            QVERIFY(saveAs && saveAs->isVisible() && saveAs->isEnabled());
            QTest::keyClick(window, Qt::Key_Escape);
            QVERIFY(QTest::qWaitFor([&] { return !opened(); }, kWait));
            QCOMPARE(state->title(), QStringLiteral("Dokumente"));
        }

        // The layout follows the new size only after some events, so the first check below is
        // repeated until it holds. The two buttons have to be there as soon as the folded one is
        // gone.
        window->resize(960, 720);
        QTRY_VERIFY(!shown(more()));
        QVERIFY(shown(inCard(2, "historyButton")));
        QVERIFY(shown(inCard(2, "deleteButton")));
    }

    // "Speichern unter …" from the card's menu: the product's save dialog
    // suggests the document's name, asks once more before it replaces a
    // file, and the copy arrives with a notice.
    void saveAsDialog()
    {
        // Set before the window opens, so that saving uses the dialog drawn inside the window. The
        // test can find and click its items there, which it could not do with a dialog of the
        // platform.
        qputenv("AKTENHORT_FILE_DIALOG", "builtin");
        QTemporaryDir place;
        QVERIFY(place.isValid());
        const QString target = place.filePath(QStringLiteral("Foto.png"));
        {
            // The inner block closes the file, so its three bytes are on disk before the dialog
            // lists the folder. The old content "alt" later tells whether the file was replaced
            // too early.
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("alt") == 3);
        }
        ScriptedServer server;
        server.enqueueOk(kListing);
        open(server.baseUrl());
        QVERIFY(settle());
        QVERIFY(QTest::qWaitFor([&] { return card(3); }, kWait));
        // The second answer in the queue, after the listing. It is the content that has to arrive
        // in the chosen file.
        server.enqueue(200, "PNG-Inhalt", "image/png");

        const auto menu = [&] { return window->findChild<QObject *>(QStringLiteral("cardMenu")); };
        QQuickItem *list = item("cardList");
        list->setProperty("currentIndex", 3);
        list->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Menu);
        QVERIFY(QTest::qWaitFor([&] { return menu() && menu()->property("opened").toBool(); },
                                kWait));
        click(menu()->findChild<QQuickItem *>(QStringLiteral("menuSaveAs")));

        const auto dialog = [&] {
            return findByName(window->contentItem(), QStringLiteral("localFileDialog"));
        };
        QVERIFY(QTest::qWaitFor([&] { return dialog() && dialog()->property("opened").toBool(); },
                                kWait));
        // Gives null when the name is not found in the dialog or does not belong to a visual item.
        // It searches from the open dialog, so it is used only after the wait above.
        const auto inDialog = [&](const char *name) {
            return qobject_cast<QQuickItem *>(findByName(dialog(), QString::fromLatin1(name)));
        };
        QCOMPARE(inDialog("saveNameField")->property("text").toString(),
                 QStringLiteral("Foto.png"));
        QQuickItem *path = inDialog("folderPathField");
        // Enter in the path field makes the dialog change to the typed folder. The wait below
        // holds until exactly one entry is listed, the old Foto.png, because the question before
        // replacing depends on that file.
        path->setProperty("text", place.path());
        path->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !inDialog("folderEntries")->property("count").isNull() &&
                       inDialog("folderEntries")->property("count").toInt() == 1;
            },
            kWait));

        // The first confirmation meets the existing file. The dialog has to stay open, show the
        // problem at the name and leave the content "alt" alone; the pause gives a wrong write
        // time to show.
        click(inDialog("confirmButton"));
        QTest::qWait(200);
        QVERIFY(dialog()->property("opened").toBool());
        QVERIFY(shown(inDialog("saveNameProblem")));
        QCOMPARE(readFile(target), QByteArray("alt"));
        // The second confirmation with the same name counts as consent. Download and writing go on
        // after the click, so the content is polled until it has changed.
        click(inDialog("confirmButton"));
        QTRY_COMPARE_WITH_TIMEOUT(readFile(target), QByteArray("PNG-Inhalt"), kWait);
        const auto notice = [&] {
            QObject *snackbar = findByName(window->contentItem(), QStringLiteral("snackbar"));
            return snackbar ? snackbar->property("text").toString() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(notice(), QStringLiteral("„Foto.png“ gespeichert."), kWait);
        // Hidden files are listed too, so a temporary file left over from the saving would also
        // fail this check.
        QCOMPARE(QDir(place.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Foto.png"});
        qunsetenv("AKTENHORT_FILE_DIALOG");
    }

    // "Sortieren" offers the orders with the chosen one checked (for screen
    // readers too); a choice reorders the cards and the current card stays
    // current wherever it lands.
    void sortMenu()
    {
        ScriptedServer server;
        server.enqueueOk(kListing);
        open(server.baseUrl());
        QVERIFY(settle());
        QVERIFY(QTest::qWaitFor([&] { return card(3); }, kWait));
        // Made when first opened.
        QVERIFY(!window->findChild<QObject *>(QStringLiteral("sortMenu")));
        const auto menu = [&] { return window->findChild<QObject *>(QStringLiteral("sortMenu")); };
        const auto entry = [&](const char *name) {
            return menu()->findChild<QQuickItem *>(QString::fromLatin1(name));
        };
        const auto opened = [&] { return menu() && menu()->property("opened").toBool(); };
        // Reads the state that a screen reader is given, not the property of the menu entry. An
        // entry that only looks checked on screen does not pass.
        const auto checked = [&](const char *name) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(entry(name));
            return face && face->state().checkable && face->state().checked;
        };
        QQuickItem *list = item("cardList");
        // Returns an empty name when the list has no current card, so a lost selection ends in a
        // failed comparison and not in a crash.
        const auto current = [&] {
            auto *card = list->property("currentItem").value<QQuickItem *>();
            return card ? card->property("name").toString() : QString();
        };
        QCOMPARE(accessibleName(item("sortButton")), QStringLiteral("Sortieren"));
        list->setProperty("currentIndex", 0);
        QCOMPARE(current(), QStringLiteral("Verträge"));

        struct Step {
            const char *entry;
            QString key;
            bool descending;
            QStringList names;
        };
        // The steps build on each other. "sortName" puts Verträge at index 1; "sortDescending"
        // keeps the key and only turns the direction, which brings it back to 0. "sortServer"
        // restores the delivered order and leaves the direction at descending without effect.
        // Folders stay ahead of documents in all three.
        const Step steps[] = {
            {"sortName", "name", false, {"Rechnungen", "Verträge", "Bericht.pdf", "Foto.png"}},
            {"sortDescending", "name", true, {"Verträge", "Rechnungen", "Foto.png", "Bericht.pdf"}},
            {"sortServer", "server", true, {"Verträge", "Rechnungen", "Bericht.pdf", "Foto.png"}},
        };
        for (const Step &step : steps) {
            click(item("sortButton"));
            QVERIFY(QTest::qWaitFor(opened, kWait));
            for (const char *name : {"sortServer", "sortName", "sortDate", "sortSize"}) {
                // The name of the entry gives the key it stands for: "sortName" without its first
                // four letters, in lower case, is "name". The marks are checked before the click,
                // so each round sees what the round before has chosen.
                const bool chosen = QString::fromLatin1(name).mid(4).toLower() == state->sortKey();
                QCOMPARE(checked(name), chosen);
            }
            // The direction means nothing for the server's order.
            QCOMPARE(entry("sortAscending")->isEnabled(), state->sortKey() != u"server");
            click(entry(step.entry));
            QVERIFY(QTest::qWaitFor([&] { return !opened(); }, kWait));
            QCOMPARE(state->sortKey(), step.key);
            QCOMPARE(state->sortDescending(), step.descending);
            // Read from the model in row order, which does not depend on which cards the view has
            // built at the moment.
            QStringList names;
            for (int row = 0; row < 4; ++row)
                names << state->listing()
                             ->data(state->listing()->index(row), ListingModel::NameRole)
                             .toString();
            QCOMPARE(names, step.names);
            QCOMPARE(current(), QStringLiteral("Verträge"));
            // The index has to move along with the card. After the first step Verträge is the
            // second name, so the current index goes from 0 to 1.
            QCOMPARE(list->property("currentIndex").toInt(),
                     int(step.names.indexOf(QStringLiteral("Verträge"))));
        }
    }

    // The list builds only the cards that are on screen and in its cache
    // buffer, however long the folder is.
    void cardsBuiltOnDemand()
    {
        ScriptedServer server;
        server.enqueueOk(listingJson({}, documents(1, 200)));
        open(server.baseUrl());
        QVERIFY(settle());
        QQuickItem *list = item("cardList");
        // Counts the visible children of the list's content item. The highlight is a child there
        // as well but no card, so it is left out by its name.
        const auto built = [&] {
            int n = 0;
            for (QQuickItem *child :
                 list->property("contentItem").value<QQuickItem *>()->childItems())
                n += child->isVisible() && child->objectName() != u"highlight";
            return n;
        };
        const int onScreen = built();
        QVERIFY2(onScreen < 20, qPrintable(QString::number(onScreen)));
        // Scrolls far down without input. Cards that have left the view have to be given up or
        // reused; if they piled up, the second count would pass the limit of 20.
        list->setProperty("contentY", 6000);
        QTest::qWait(100);
        QVERIFY2(built() < 20, qPrintable(QString::number(built())));
    }

    void accessibleNames()
    {
        ScriptedServer server;
        server.enqueueOk(kListing);
        open(server.baseUrl());
        QVERIFY(settle());
        // Title and subtitle are read out with the text they show. The other names belong to the
        // buttons of the main screen.
        const QList<QPair<const char *, QString>> expected = {{"newFolderButton", "Neuer Ordner"},
                                                              {"refreshButton", "Aktualisieren"},
                                                              {"infoButton", "Info"},
                                                              {"logoutButton", "Abmelden"},
                                                              {"uploadButton", "Hochladen"},
                                                              {"title", "Dokumente"},
                                                              {"subtitle", "4 Einträge"}};
        for (const auto &[name, accessible] : expected)
            QCOMPARE(accessibleName(item(name)), accessible);
        QVERIFY(QTest::qWaitFor([&] { return card(0); }));
        // A folder's card adds its kind after the name, where a document's card adds size and
        // date.
        QCOMPARE(accessibleName(inCard(0, "card")), QStringLiteral("Verträge, Ordner"));
    }

    // With AKTENHORT_SCREENSHOT_DIR set, saves the main screen in its states
    // and widths as pictures, to look at.
    void screenshot()
    {
        const Recorder recorder;
        if (!recorder.enabled())
            QSKIP("AKTENHORT_SCREENSHOT_DIR not set");
        // A failed QVERIFY in here leaves only the lambda. The test is marked as failed, and the
        // remaining pictures are still taken.
        const auto save = [&](const char *name) {
            QVERIFY(recorder.save(window, QString::fromLatin1(name)));
        };
        // Six rows: folders in 0 and 1, documents in 2 to 5. They bring together a password, admin
        // visibility, both at once and a very long name. The clicks below rely on row 2 having a
        // password and row 4 having none.
        const QByteArray listing =
            R"({"ordner":[{"id":1,"name":"Verträge"},{"id":2,"name":"Rechnungen/Belege 2023"}],
            "dokumente":[
             {"id":10,"original_filename":"Mietvertrag_Büro_Lindenstraße.pdf","file_size":482133,"mime_type":"application/pdf","created_at":"2024-03-05T10:00:00Z","has_password":true},
             {"id":11,"original_filename":"Grundriss_Erdgeschoss.png","file_size":2310044,"mime_type":"image/png","created_at":"2024-02-11T08:30:00Z","visibility":"admin"},
             {"id":12,"original_filename":"Protokoll_Eigentümerversammlung_2024_mit_Anlagen_und_Beschlusssammlung.docx","file_size":88311,"mime_type":"application/vnd.openxmlformats-officedocument.wordprocessingml.document","created_at":"2024-01-20T16:45:00Z"},
             {"id":13,"original_filename":"Steuerbescheid_2023.pdf","file_size":120877,"mime_type":"application/pdf","created_at":"2023-11-02T09:00:00Z","has_password":true,"visibility":"admin"}]})";
        // The id 11 is that of Grundriss_Erdgeschoss.png in the listing, so its card appears as
        // downloaded in the pictures.
        awaitTask(LocalStore(options).saveOfflineFile(
            SafeDocument::fromJson(Json::parse(
                R"({"id":11,"original_filename":"Grundriss_Erdgeschoss.png","file_size":2310044,"mime_type":"image/png","created_at":"2024-02-11T08:30:00Z"})")),
            "x"));

        {
            ScriptedServer server;
            server.holdUnscripted();
            open(server.baseUrl());
            QVERIFY(server.waitForRequests(1));
            server.answerOk(0, listing);
            QVERIFY(settle());
            QVERIFY(QTest::qWaitFor([&] { return card(5); }));
            // A download under way on the fifth card.
            click(inCard(4, "card"));
            // Waits for the download's request before the first picture. It is never answered, so
            // the card shows its progress in the pictures that follow.
            QVERIFY(server.waitForRequests(2));
            save("main-online");
            window->resize(1280, 800);
            save("main-1280");
            window->resize(360, 640);
            save("main-360");
            window->resize(400, 720);
            save("main-400");
            // The button appears only once the cards are laid out for the narrow window, so the
            // click has to wait for it.
            QVERIFY(QTest::qWaitFor([&] { return shown(inCard(2, "moreButton")); }));
            click(inCard(2, "moreButton"));
            const auto menuOpen = [&](const char *name) {
                QObject *menu = window->findChild<QObject *>(QString::fromLatin1(name));
                return menu && menu->property("opened").toBool();
            };
            QVERIFY(QTest::qWaitFor([&] { return menuOpen("cardMenu"); }));
            QTest::qWait(150);
            save("menu-card-400");
            QTest::keyClick(window, Qt::Key_Escape);
            QVERIFY(QTest::qWaitFor([&] { return !menuOpen("cardMenu"); }));
            window->resize(1280, 800);
            click(item("sortButton"));
            QVERIFY(QTest::qWaitFor([&] { return menuOpen("sortMenu"); }));
            QTest::qWait(150);
            save("menu-sort-1280");
            QTest::keyClick(window, Qt::Key_Escape);
            QVERIFY(QTest::qWaitFor([&] { return !menuOpen("sortMenu"); }));
            window->resize(960, 720);
            QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
            // The letters occur in Verträge and in Mietvertrag, so the picture has a folder and a
            // document in it. The Escape after the picture removes the filter, and row 2 is the
            // document with the password again.
            typeText(window, QStringLiteral("vert"));
            save("main-filter");
            QTest::keyClick(window, Qt::Key_Escape);
            click(item("infoButton"));
            QVERIFY(QTest::qWaitFor([&] {
                QObject *about = findByName(window->contentItem(), QStringLiteral("aboutDialog"));
                return about && about->property("opened").toBool();
            }));
            save("dialog-about");
            QTest::keyClick(window, Qt::Key_Escape);
            // The dialog has to be gone before the next click, or it would take the click meant
            // for the card.
            QVERIFY(QTest::qWaitFor([&] {
                return !findByName(window->contentItem(), QStringLiteral("aboutDialog"))
                            ->property("visible")
                            .toBool();
            }));
            // Row 2 has a password, so the click asks for it first and starts no download as the
            // one on row 4 did.
            click(inCard(2, "card"));
            QVERIFY(QTest::qWaitFor([&] {
                QObject *password =
                    findByName(window->contentItem(), QStringLiteral("passwordDialog"));
                return password && password->property("opened").toBool();
            }));
            save("dialog-password");
            QTest::keyClick(window, Qt::Key_Escape);
            // Closed here and not left to cleanup(), so that the window goes before its server
            // does and the next part can open a new one on the same options.
            w.close();
        }
        {
            // Offline with the listing from the cache; then the server
            // refusing the sign-in.
            putPreference(
                options, LocalStore::cacheKey(std::nullopt),
                QString::fromUtf8(FolderListing::fromJson(Json::parse(listing.toStdString()))
                                      .toCacheJson()
                                      .dump()));
            open(closedPortAddress());
            QVERIFY(settle());
            save("main-offline");
            w.close();
            // The options still hold the cached listing, so the refused sign-in is pictured above
            // known cards.
            ScriptedServer server;
            server.enqueueError(QStringLiteral("Nicht angemeldet."), 401);
            open(server.baseUrl());
            QVERIFY(settle());
            save("main-signin-expired");
            w.close();
        }
        {
            // New options leave behind the listing and the file stored for the pictures before.
            options = freshOptions();
            ScriptedServer server;
            server.enqueueOk(listingJson({}, {}));
            open(server.baseUrl());
            QVERIFY(settle());
            save("main-empty");
            w.close();
            open(closedPortAddress());
            QVERIFY(settle());
            save("main-error");
        }
    }
};

// Supplies main() with an application object and runs the private slots in the order of their
// declaration. The moc file is included because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(DocumentsViewsTest)
#include "test_documents_views.moc"
