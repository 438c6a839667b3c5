// The dialogs of the changes on the main screen, in a real window: what each
// shows, which keys and buttons answer it, and what reaches the server.

#include "documents_window.h"
#include "scripted_server.h"
#include "view_support.h"

#include "api/records.h"
#include "look/accessibility.h"
#include "look/fonts.h"
#include "screens/dialogs/upload_options.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

// Drives the main screen against a scripted server and checks both sides: the properties and
// accessible names of the dialogs, and the requests that arrived. The tests share one window;
// init() renews its options and cleanup() closes it, so each test opens it again, mostly through
// start(). Answers are used up in the order they were queued, so they are queued before the key or
// click that sends the request. A change usually takes two, one for itself and one for the reload
// of the listing.
Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// Gives three cards: index 0 is the folder, 1 is document 10 and 2 is document 11. The tests
// address entries by these indexes and check the ids in the requests.
const QByteArray kListing =
    listingJson({{1, QStringLiteral("Verträge")}},
                {{10, QStringLiteral("Bericht.pdf")}, {11, QStringLiteral("Foto.png")}});

// The picker lists them in this order, so row 1 is the member with id 9.
const QByteArray kMembers = R"({"members":[{"user_id":5,"firstname":"Anna","lastname":"Schmidt"},)"
                            R"({"user_id":9,"firstname":"Jonas","lastname":"Weber"}]})";

// Newest first. The two entries differ on purpose of coverage: one time ends in "Z" and the other
// does not, and the older version has no note.
const QByteArray kVersions =
    R"({"versions":[)"
    R"({"version_number":2,"original_filename":"Bericht.pdf","file_size":2048,"uploaded_at":"2024-03-05T07:04:00Z","username":"Anna","note":"Korrigiert"},)"
    R"({"version_number":1,"original_filename":"Bericht_alt.pdf","file_size":100,"uploaded_at":"2024-03-01T12:00:00","username":"Jonas"}]})";

Json bodyOf(const RecordedRequest &request)
{
    return Json::parse(request.body.toStdString());
}

} // namespace

// Qt Test runs all test functions on one object, so these members carry over from test to test
// unless init() or cleanup() resets them.
class ChangeDialogsTest : public QObject {
    Q_OBJECT

private:
    DocumentsWindow w;
    LocalStoreOptions options;
    // Lives for the whole run and is removed with the test object; a file written again under the
    // same name replaces the earlier one.
    QTemporaryDir files;

    QQuickItem *item(const char *name) { return w.item(name); }
    // A popup is a QObject but not an item, so item() cannot find it. Null when there is no such
    // object.
    QObject *popup(const char *name)
    {
        return findByName(w.window->contentItem(), QString::fromLatin1(name));
    }
    // A popup's "opened" turns true after its enter transition, so a dialog that is missing or
    // still moving in counts as not opened.
    bool opened(const char *name)
    {
        QObject *dialog = popup(name);
        return dialog && dialog->property("opened").toBool();
    }
    bool waitOpened(const char *name)
    {
        return QTest::qWaitFor([&] { return opened(name); }, kWait);
    }
    // Looks at "visible", which stays true until the exit transition is over; "opened" would
    // already be false while the dialog is still fading out. The dialog must exist, as its pointer
    // is used unchecked.
    bool waitClosed(const char *name)
    {
        return QTest::qWaitFor([&] { return !popup(name)->property("visible").toBool(); }, kWait);
    }
    // The file dialog once it is shown; null when it does not come.
    QObject *shownFileChooser()
    {
        QObject *chooser = nullptr;
        // The pointer is looked up again on each poll. It can be set although the dialog did not
        // become visible, so the result of the wait decides what is returned.
        const bool shown = QTest::qWaitFor(
            [&] {
                chooser = popup("fileChooser");
                return chooser && chooser->property("visible").toBool();
            },
            kWait);
        return shown ? chooser : nullptr;
    }
    // Empty when no notice is fully open, which lets tests compare with QString() to show that
    // nothing was said.
    QString notice()
    {
        QObject *snackbar = popup("snackbar");
        return snackbar && snackbar->property("opened").toBool()
                   ? snackbar->property("text").toString()
                   : QString();
    }
    // The content is just the letter x, repeated to the wanted size, whatever the suffix claims.
    // The file is closed when this returns, so its bytes are there for the upload.
    QString file(const char *name, qsizetype size)
    {
        const QString path = files.filePath(QString::fromUtf8(name));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(size, 'x')) != size)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Queues the listing first because opening the window asks for it. A failed QVERIFY leaves
    // this method alone, not the calling test, which then runs on although it is already marked as
    // failed.
    void start(ScriptedServer &server)
    {
        server.enqueueOk(kListing);
        QVERIFY(w.open(server.baseUrl(), options));
        QVERIFY(w.settle());
        // Index 2 is the last card of kListing; once it exists the earlier ones can be used as
        // well.
        QVERIFY(QTest::qWaitFor([&] { return w.card(2) != nullptr; }, kWait));
    }

private slots:
    void initTestCase()
    {
        // Has to come before the first window, since the style cannot change once controls are
        // loaded.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        look::installFonts();
        look::installAccessibility();
        QVERIFY(files.isValid());
    }

    void init() { options = freshOptions(); }
    // Also runs after a failed test, so a dialog left open does not reach into the next one.
    void cleanup() { w.close(); }

    // Ctrl+N asks for a name with the focus in the field; Enter creates the
    // folder under the trimmed name, Escape and a blank name send nothing.
    void newFolder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("closeKey");
        QTest::addColumn<QByteArray>("sentName"); // empty: nothing sent
        QTest::newRow("Enter") << "  Neu 2024 " << int(Qt::Key_Return) << QByteArray("Neu 2024");
        QTest::newRow("Escape") << "Neu" << int(Qt::Key_Escape) << QByteArray();
        QTest::newRow("blank") << "   " << int(Qt::Key_Return) << QByteArray();
    }

    void newFolder()
    {
        QFETCH(QString, typed);
        QFETCH(int, closeKey);
        QFETCH(QByteArray, sentName);
        ScriptedServer server;
        start(server);
        // The count so far is also the index of the next request, so requests()[before] is the
        // first one this test causes.
        const int before = server.requests().size();
        // The first answer is for the new folder, the second for the reload that follows.
        if (!sentName.isEmpty()) {
            server.enqueueOk(R"({"id":30})");
            server.enqueueOk(kListing);
        }
        QTest::keyClick(w.window, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(waitOpened("textDialog"));
        QCOMPARE(popup("textDialog")->property("title").toString(), QStringLiteral("Neuer Ordner"));
        QQuickItem *field = item("textDialogField");
        QCOMPARE(field->property("label").toString(), QStringLiteral("Name"));
        // The dialog can be open before the field has the focus; keys typed too early would be
        // lost to it.
        QVERIFY(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, kWait));
        QCOMPARE(accessibleName(findByName(popup("textDialog"), QStringLiteral("confirmButton"))),
                 QStringLiteral("Anlegen"));
        typeText(w.window, typed);
        QTest::keyClick(w.window, Qt::Key(closeKey));
        QVERIFY(waitClosed("textDialog"));
        if (sentName.isEmpty()) {
            // Nothing can be awaited when no request is expected, so a stray one gets a moment to
            // arrive before the counts are compared.
            QTest::qWait(200);
            QCOMPARE(server.requests().size(), before);
            return;
        }
        QVERIFY(server.waitForRequests(before + 2));
        const RecordedRequest &request = server.requests()[before];
        QCOMPARE(request.target, QByteArray("/mobile/dokumente/ordner"));
        // For the row typed as "  Neu 2024 " this has to be "Neu 2024": outer blanks go, the inner
        // one stays.
        QCOMPARE(QByteArray::fromStdString(bodyOf(request)["name"].get<std::string>()), sentName);
        // Lets the reload finish before the shortcut is pressed again.
        QVERIFY(w.settle());
        // The field starts empty on the next opening.
        QTest::keyClick(w.window, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(waitOpened("textDialog"));
        // Reads through the pointer from the first opening, which works because the dialog and its
        // field are kept between openings.
        QCOMPARE(field->property("text").toString(), QString());
        QTest::keyClick(w.window, Qt::Key_Escape);
    }

    // The Delete key on a document card asks with the document's name and a
    // "Löschen" in the error colours; Escape deletes nothing, "Löschen" does.
    void deleteDocument()
    {
        ScriptedServer server;
        start(server);
        // The Delete key acts on the card that has the focus.
        w.card(1)->forceActiveFocus();
        const int before = server.requests().size();
        QTest::keyClick(w.window, Qt::Key_Delete);
        QVERIFY(waitOpened("confirmDialog"));
        QObject *dialog = popup("confirmDialog");
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Dokument löschen?"));
        QCOMPARE(dialog->property("text").toString(),
                 QStringLiteral("\"Bericht.pdf\" wirklich unwiderruflich löschen?"));
        QVERIFY(dialog->property("destructive").toBool());
        QQuickItem *confirm =
            qobject_cast<QQuickItem *>(findByName(dialog, QStringLiteral("confirmButton")));
        QCOMPARE(accessibleName(confirm), QStringLiteral("Löschen"));
        QTest::keyClick(w.window, Qt::Key_Escape);
        QVERIFY(waitClosed("confirmDialog"));
        QTest::qWait(200);
        QCOMPARE(server.requests().size(), before);

        // The answer to the deletion, then a listing without document 10 for the reload.
        server.enqueueOk();
        server.enqueueOk(
            listingJson({{1, QStringLiteral("Verträge")}}, {{11, QStringLiteral("Foto.png")}}));
        // The dialog took the focus, so the card needs it again before the second try.
        w.card(1)->forceActiveFocus();
        QTest::keyClick(w.window, Qt::Key_Delete);
        QVERIFY(waitOpened("confirmDialog"));
        // The button was found during the first opening; the same dialog object serves both
        // questions.
        click(confirm);
        QVERIFY(server.waitForRequests(before + 2));
        QCOMPARE(server.requests()[before].method, QByteArray("DELETE"));
        QCOMPARE(server.requests()[before].target, QByteArray("/mobile/dokumente/10"));
        QVERIFY(w.settle());
        // Three entries less the deleted one: the folder and Foto.png.
        QCOMPARE(w.state->listing()->shownCount(), 2);
    }

    // A second question for the confirmation while it is open waits: it
    // opens once the first is answered, and each answer reaches its flow.
    void questionsWaitTheirTurn()
    {
        ScriptedServer server;
        start(server);
        const int before = server.requests().size();
        // Both calls are made before the event loop runs again, so the second question comes up
        // while the first is still unanswered.
        w.state->deleteEntry(1);
        w.state->deleteEntry(2);
        QVERIFY(waitOpened("confirmDialog"));
        QObject *dialog = popup("confirmDialog");
        // One dialog object serves both questions, so its text tells which one is being asked.
        // Requiring "opened" as well keeps a dialog in transition from counting.
        const auto asks = [&](const char *name) {
            return dialog->property("opened").toBool() &&
                   dialog->property("text").toString() ==
                       QStringLiteral("\"%1\" wirklich unwiderruflich löschen?")
                           .arg(QString::fromUtf8(name));
        };
        QVERIFY(asks("Bericht.pdf"));
        click(qobject_cast<QQuickItem *>(findByName(dialog, QStringLiteral("cancelButton"))));
        QVERIFY(QTest::qWaitFor([&] { return asks("Foto.png"); }, kWait));
        // The first question was cancelled and the second is open, so neither deletion may have
        // been sent yet.
        QCOMPARE(server.requests().size(), before);

        server.enqueueOk();
        server.enqueueOk(listingJson({{1, QStringLiteral("Verträge")}},
                                     {{10, QStringLiteral("Bericht.pdf")}}));
        click(qobject_cast<QQuickItem *>(findByName(dialog, QStringLiteral("confirmButton"))));
        QVERIFY(server.waitForRequests(before + 2));
        // Document 11 belongs to the second question; a target ending in 10 would mean the answer
        // had reached the cancelled flow.
        QCOMPARE(server.requests()[before].target, QByteArray("/mobile/dokumente/11"));
        QVERIFY(waitClosed("confirmDialog"));
        // Time for a third question to appear, were one still waiting in line.
        QTest::qWait(200);
        QVERIFY(!opened("confirmDialog"));
    }

    // "Hochladen" opens the sheet; each entry leads to its file dialog, and
    // cancelling that ends the flow without a word.
    void uploadChooser_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("fileMode"); // FileDialog.OpenFile = 0, OpenFiles = 1
        QTest::addColumn<QStringList>("nameFilters");
        QTest::newRow("files") << "uploadFilesEntry" << 1 << QStringList{};
        QTest::newRow("archive") << "importArchiveEntry" << 0
                                 << QStringList{"Archive (*.zip *.rar *.gz *.tgz)"};
    }

    void uploadChooser()
    {
        QFETCH(QString, entry);
        QFETCH(int, fileMode);
        QFETCH(QStringList, nameFilters);
        ScriptedServer server;
        start(server);
        click(item("uploadButton"));
        QVERIFY(waitOpened("uploadChooser"));
        QCOMPARE(accessibleName(item("uploadFilesEntry")),
                 QStringLiteral("Dateien hochladen, Eine oder mehrere Dateien auswählen"));
        QCOMPARE(accessibleName(item("importArchiveEntry")),
                 QStringLiteral("Archiv importieren, ZIP, TAR.GZ, TGZ oder RAR entpacken"));
        // The entry's name comes from the data row as a QString, while item() takes a C string.
        click(findItem(w.window, entry));
        QVERIFY(waitClosed("uploadChooser"));
        QObject *chooser = shownFileChooser();
        QVERIFY(chooser);
        QCOMPARE(chooser->property("fileMode").toInt(), fileMode);
        QCOMPARE(chooser->property("nameFilters").toStringList(), nameFilters);
        const int before = server.requests().size();
        // Called by name, since the dialog is known here only as a QObject; it stands for the
        // user's cancelling.
        QMetaObject::invokeMethod(chooser, "reject");
        QTest::qWait(300);
        QCOMPARE(server.requests().size(), before);
        QCOMPARE(notice(), QString());
        // Cancelling has to end the whole flow; one still waiting for a file would leave the
        // screen busy.
        QVERIFY(!w.state->busy());
    }

    // Dropped files reach the options dialog: "selected" without members
    // keeps it open, the picker's ticks come back as "{n} ausgewählt", and
    // the upload carries the choice; the bar shows the file under way.
    void uploadOptions()
    {
        ScriptedServer server;
        start(server);
        const QString path = file("Angebot_Fenster_Erdgeschoss_2024_final.pdf", 3);
        w.state->uploadDropped({QUrl::fromLocalFile(path)});
        QVERIFY(waitOpened("uploadOptionsDialog"));
        QObject *dialog = popup("uploadOptionsDialog");
        QCOMPARE(dialog->property("title").toString(),
                 QStringLiteral("Angebot_Fenster_Erdgeschoss_2024_final.pdf"));
        QVERIFY(item("visibility_all")->property("checked").toBool());
        // The button exists but stays hidden until "selected" is chosen.
        QVERIFY(!shown(item("membersButton")));
        QCOMPARE(accessibleName(item("visibility_selected")),
                 QStringLiteral("Nur ausgewählte Mitglieder"));

        click(item("visibility_selected"));
        QVERIFY(shown(item("membersButton")));
        QCOMPARE(accessibleName(item("membersButton")), QStringLiteral("Mitglieder wählen"));
        QQuickItem *confirm =
            qobject_cast<QQuickItem *>(findByName(dialog, QStringLiteral("confirmButton")));
        // Confirms with nobody ticked. The pause after it gives a wrongly accepted dialog time to
        // close before the check.
        click(confirm);
        QTest::qWait(300);
        QVERIFY(opened("uploadOptionsDialog"));

        // The picker asks for the members when it opens, so their answer must be in the queue
        // before the click.
        server.enqueueOk(kMembers);
        click(item("membersButton"));
        QVERIFY(waitOpened("memberPickerDialog"));
        QVERIFY(QTest::qWaitFor([&] { return shown(item("memberList")); }, kWait));
        QQuickItem *list = item("memberList");
        QCOMPARE(list->property("count").toInt(), 2);
        QQuickItem *second = nullptr;
        // The list makes its rows itself, so a row is fetched through the view's own method, which
        // gives null for a row it has not created.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, second),
                                  Q_ARG(int, 1));
        QCOMPARE(accessibleName(second), QStringLiteral("Jonas Weber"));
        click(second);
        QVERIFY(second->property("checked").toBool());
        click(qobject_cast<QQuickItem *>(
            findByName(popup("memberPickerDialog"), QStringLiteral("confirmButton"))));
        QVERIFY(waitClosed("memberPickerDialog"));
        QCOMPARE(accessibleName(item("membersButton")), QStringLiteral("1 ausgewählt"));

        item("descriptionField")->setProperty("text", QStringLiteral("  Angebot  "));
        item("uploadPasswordField")->setProperty("text", QStringLiteral("geheim"));
        server.enqueueOk(R"({"id":40})");
        server.enqueueOk(kListing);
        // Counted after the picker's request, so that requests()[before] is the upload.
        const int before = server.requests().size();
        click(confirm);
        QVERIFY(waitClosed("uploadOptionsDialog"));
        QVERIFY(server.waitForRequests(before + 2));
        const Json body = bodyOf(server.requests()[before]);
        QCOMPARE(body["visibility"].get<std::string>(), std::string("selected"));
        // Row 1 of the picker has the id 9; the request carries ids, not names or row numbers.
        QVERIFY(body["visible_users"] == Json::array({9}));
        // Entered as "  Angebot  ", so this also checks that the blanks around it are dropped.
        QCOMPARE(body["description"].get<std::string>(), std::string("Angebot"));
        QCOMPARE(body["doc_password"].get<std::string>(), std::string("geheim"));
        QVERIFY(
            QTest::qWaitFor([&] { return notice() == QStringLiteral("1 hochgeladen"); }, kWait));
        // The dialog keeps nothing of the password once closed.
        QCOMPARE(item("uploadPasswordField")->property("text").toString(), QString());
    }

    // Every way of ticking a member (a click, Space, Return, Enter, a screen
    // reader's toggle) changes the box and the choice alike, ticking and
    // unticking.
    void memberPickerCountsWhatItShows_data()
    {
        QTest::addColumn<int>("key"); // 0: a click, -1: a screen reader
        QTest::addColumn<bool>("untick");
        // Five ways times two directions make ten rows, named for example "Space ticks" and "Space
        // unticks".
        for (const auto &[name, key] :
             {std::pair{"click", 0}, std::pair{"Space", int(Qt::Key_Space)},
              std::pair{"Return", int(Qt::Key_Return)}, std::pair{"Enter", int(Qt::Key_Enter)},
              std::pair{"screen reader", -1}}) {
            QTest::addRow("%s ticks", name) << key << false;
            QTest::addRow("%s unticks", name) << key << true;
        }
    }

    void memberPickerCountsWhatItShows()
    {
        QFETCH(int, key);
        QFETCH(bool, untick);
        ScriptedServer server;
        start(server);
        w.state->uploadDropped({QUrl::fromLocalFile(file("Plan.pdf", 3))});
        QVERIFY(waitOpened("uploadOptionsDialog"));
        click(item("visibility_selected"));
        // Opens the picker and returns its second row, or null. Each opening needs its own answer
        // with the members. QVERIFY cannot be used here because it returns without a value, so the
        // caller checks the pointer.
        const auto jonas = [&] {
            server.enqueueOk(kMembers);
            click(item("membersButton"));
            if (!waitOpened("memberPickerDialog") ||
                !QTest::qWaitFor([&] { return shown(item("memberList")); }, kWait))
                return static_cast<QQuickItem *>(nullptr);
            QQuickItem *entry = nullptr;
            QMetaObject::invokeMethod(item("memberList"), "itemAtIndex",
                                      Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, 1));
            return entry;
        };
        const auto confirmPicker = [&] {
            click(qobject_cast<QQuickItem *>(
                findByName(popup("memberPickerDialog"), QStringLiteral("confirmButton"))));
            return waitClosed("memberPickerDialog");
        };
        // A first round ticks the member and confirms, so the picker opens the second time with
        // something to untick.
        if (untick) {
            QQuickItem *entry = jonas();
            QVERIFY(entry);
            click(entry);
            QVERIFY(confirmPicker());
        }

        QQuickItem *entry = jonas();
        QVERIFY(entry);
        // The start state equals the flag: unticked in a row that ticks, ticked in a row that
        // unticks, which also shows that the confirmed choice came back.
        QCOMPARE(entry->property("checked").toBool(), untick);
        if (key == 0) {
            click(entry);
        } else if (key < 0) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(entry);
            QVERIFY(iface && iface->actionInterface());
            // The row has to offer the toggle action, or a screen reader would have nothing to
            // call.
            QVERIFY(iface->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::toggleAction()));
            iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        } else {
            entry->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(w.window, Qt::Key(key));
        }
        // Checked without waiting: the box has to change while the input is being handled.
        QCOMPARE(entry->property("checked").toBool(), !untick);
        QVERIFY(confirmPicker());
        // Hides the member of the same name: this is the state behind the upload dialog, not the
        // options of the window.
        auto *options =
            popup("uploadOptionsDialog")->property("options").value<UploadOptionsState *>();
        QVERIFY(options);
        // Taken from the state and not from the boxes, so a tick that is drawn but not recorded
        // fails here. Ticking must give {9}, unticking an empty list.
        QList<qint64> ids;
        for (const AccountMember &member : options->chosenMembers())
            ids << member.userId;
        QCOMPARE(ids, untick ? QList<qint64>{} : QList<qint64>{9});
        QTest::keyClick(w.window, Qt::Key_Escape);
    }

    // While an upload is under way the bar under the title says which file
    // it is; "Abbrechen" stops it and the summary says so.
    void uploadProgress()
    {
        ScriptedServer server;
        // Holds every request, as none is scripted here; answerOk() then answers them by number,
        // counted from 0. That is why the window is opened by hand and not through start(), which
        // queues the listing.
        server.holdUnscripted();
        const QString address = server.baseUrl();
        QVERIFY(w.open(address, options));
        QVERIFY(server.waitForRequests(1));
        server.answerOk(0, kListing);
        QVERIFY(w.settle());
        QVERIFY(!shown(item("uploadProgress")));
        w.state->uploadDropped(
            {QUrl::fromLocalFile(file("a.pdf", 1000)), QUrl::fromLocalFile(file("b.pdf", 1000))});
        QVERIFY(waitOpened("uploadOptionsDialog"));
        click(qobject_cast<QQuickItem *>(
            findByName(popup("uploadOptionsDialog"), QStringLiteral("confirmButton"))));
        // Request 0 was the listing, request 1 is the upload of a.pdf. It stays unanswered, so the
        // status keeps saying 1 of 2.
        QVERIFY(server.waitForRequests(2));
        QVERIFY(QTest::qWaitFor([&] { return shown(item("uploadProgress")); }, kWait));
        QCOMPARE(item("uploadStatus")->property("text").toString(),
                 QStringLiteral("Lade 1 von 2 hoch…"));
        QCOMPARE(accessibleName(item("cancelUploads")), QStringLiteral("Abbrechen"));
        click(item("cancelUploads"));
        QVERIFY(QTest::qWaitFor([&] { return !shown(item("uploadProgress")); }, kWait));
        QVERIFY(server.waitForRequests(3)); // the reload
        server.answerOk(2, kListing);
        // Both files count as cancelled, the one under way and the one not yet begun. Just three
        // requests were awaited: listing, first upload, reload.
        QVERIFY(
            QTest::qWaitFor([&] { return notice() == QStringLiteral("2 abgebrochen"); }, kWait));
    }

    // The history lists each version with its details and note; "Neue
    // Version" goes on to the file dialog for one file.
    void versionHistory()
    {
        ScriptedServer server;
        start(server);
        server.enqueueOk(kVersions);
        // A function of the QML screen, so its argument has to go in as a QVariant. Index 1 is
        // Bericht.pdf.
        QMetaObject::invokeMethod(item("screen"), "showHistory", Q_ARG(QVariant, 1));
        QVERIFY(waitOpened("versionHistoryDialog"));
        QVERIFY(QTest::qWaitFor([&] { return shown(item("versionList")); }, kWait));
        QQuickItem *list = item("versionList");
        QCOMPARE(list->property("count").toInt(), 2);
        QQuickItem *first = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first),
                                  Q_ARG(int, 0));
        // Built from the first entry of kVersions: 2048 bytes become "2 KB", 2024-03-05T07:04:00Z
        // becomes "05.03.2024 07:04" with the hour as sent, and the note comes last.
        QCOMPARE(accessibleName(first),
                 QStringLiteral("v2, Bericht.pdf, 2 KB · 05.03.2024 07:04 · Anna, Korrigiert"));
        QObject *dialog = popup("versionHistoryDialog");
        QCOMPARE(accessibleName(findByName(dialog, QStringLiteral("cancelButton"))),
                 QStringLiteral("Schließen"));
        click(qobject_cast<QQuickItem *>(findByName(dialog, QStringLiteral("confirmButton"))));
        QVERIFY(waitClosed("versionHistoryDialog"));
        QObject *chooser = shownFileChooser();
        QVERIFY(chooser);
        // 0 is the mode for a single file, as a new version replaces one document.
        QCOMPARE(chooser->property("fileMode").toInt(), 0);
        QMetaObject::invokeMethod(chooser, "reject");
    }

    // With AKTENHORT_SCREENSHOT_DIR set, saves each dialog in its states as
    // pictures, to look at.
    void screenshot()
    {
        const Recorder recorder;
        if (!recorder.enabled())
            QSKIP("AKTENHORT_SCREENSHOT_DIR not set");
        // A failed QVERIFY inside these helpers leaves just the helper; the remaining pictures are
        // still tried.
        const auto save = [&](const char *name) {
            QVERIFY(recorder.save(w.window, QString::fromLatin1(name)));
        };
        // Waits until the dialog is gone, so that it does not show in the next picture.
        const auto escape = [&](const char *dialog) {
            QTest::keyClick(w.window, Qt::Key_Escape);
            QVERIFY(waitClosed(dialog));
        };
        ScriptedServer server;
        start(server);
        QQuickItem *screen = item("screen");

        QTest::keyClick(w.window, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(waitOpened("textDialog"));
        typeText(w.window, QStringLiteral("Protokolle 2024"));
        save("dialog-new-folder");
        escape("textDialog");

        // Index 0 is the folder, which gives the folder's version of the question; the Delete key
        // test covers a document.
        QMetaObject::invokeMethod(screen, "deleteEntry", Q_ARG(QVariant, 0));
        QVERIFY(waitOpened("confirmDialog"));
        save("dialog-delete-folder");
        escape("confirmDialog");

        click(item("uploadButton"));
        QVERIFY(waitOpened("uploadChooser"));
        save("sheet-upload-chooser");
        click(item("uploadFilesEntry"));
        QVERIFY(shownFileChooser());
        save("dialog-file-chooser");
        QMetaObject::invokeMethod(popup("fileChooser"), "reject");

        w.state->uploadDropped({QUrl::fromLocalFile(file("Mietvertrag.pdf", 10)),
                                QUrl::fromLocalFile(file("Grundriss.png", 10)),
                                QUrl::fromLocalFile(file("Protokoll.docx", 10))});
        QVERIFY(waitOpened("uploadOptionsDialog"));
        save("dialog-upload-options-all");
        click(item("visibility_admin"));
        save("dialog-upload-options-admin");
        click(item("visibility_selected"));
        save("dialog-upload-options-selected");

        // Queues an answer, opens the picker and saves it once the item that marks the state is
        // shown. The answer is passed as a function so that it is queued right before the click
        // that uses it up. The picker stays open, so the caller closes it or goes on in it.
        const auto picker = [&](const char *name, const std::function<void()> &answer,
                                const char *shownItem) {
            answer();
            click(item("membersButton"));
            QVERIFY(waitOpened("memberPickerDialog"));
            QVERIFY(QTest::qWaitFor([&] { return shown(item(shownItem)); }, kWait));
            save(name);
        };
        // A held request gets no answer, which keeps the loading state on show.
        picker(
            "dialog-members-loading", [&] { server.enqueueHold({}); }, "memberPickerLoading");
        escape("memberPickerDialog");
        picker(
            "dialog-members-error",
            [&] { server.enqueueError(QStringLiteral("Keine Berechtigung.")); },
            "memberPickerMessage");
        escape("memberPickerDialog");
        // An empty list shows up in the same message item as the error above, so both wait for the
        // same name.
        picker(
            "dialog-members-empty", [&] { server.enqueueOk(R"({"members":[]})"); },
            "memberPickerMessage");
        escape("memberPickerDialog");
        picker(
            "dialog-members-list", [&] { server.enqueueOk(kMembers); }, "memberList");
        QQuickItem *first = nullptr;
        QMetaObject::invokeMethod(item("memberList"), "itemAtIndex",
                                  Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
        click(first);
        save("dialog-members-ticked");
        click(qobject_cast<QQuickItem *>(
            findByName(popup("memberPickerDialog"), QStringLiteral("confirmButton"))));
        QVERIFY(waitClosed("memberPickerDialog"));
        item("descriptionField")->setProperty("text", QStringLiteral("Unterlagen zur Übergabe"));
        item("uploadPasswordField")->setProperty("text", QStringLiteral("geheim"));
        save("dialog-upload-options-members");
        w.window->resize(360, 640);
        save("dialog-upload-options-360");
        escape("uploadOptionsDialog");
        // Back to the earlier size, since the pictures below share this window.
        w.window->resize(960, 720);

        // Works like picker, but closes the dialog itself, as no later step goes on inside it.
        const auto history = [&](const char *name, const std::function<void()> &answer,
                                 const char *shownItem) {
            answer();
            QMetaObject::invokeMethod(screen, "showHistory", Q_ARG(QVariant, 1));
            QVERIFY(waitOpened("versionHistoryDialog"));
            QVERIFY(QTest::qWaitFor([&] { return shown(item(shownItem)); }, kWait));
            save(name);
            escape("versionHistoryDialog");
        };
        history(
            "dialog-history-loading", [&] { server.enqueueHold({}); }, "historyLoading");
        history(
            "dialog-history-list", [&] { server.enqueueOk(kVersions); }, "versionList");
        history(
            "dialog-history-empty", [&] { server.enqueueOk(R"({"versions":[]})"); },
            "historyMessage");
        history(
            "dialog-history-error",
            [&] { server.enqueueError(QStringLiteral("Dokument nicht gefunden.")); },
            "historyMessage");
        QString many = QStringLiteral(R"({"versions":[)");
        // Nine versions, newest first, to make the list longer than the dialog. Version 9 gets 9 *
        // 40960 = 368640 bytes, the date 2024-03-09 and the note "Seite 9 ergänzt"; notes go to 9,
        // 6 and 3. The fixed 0 before the day holds for one digit, so the count cannot pass 9.
        // Version 1 ends without a comma, as JSON demands.
        for (int v = 9; v >= 1; --v)
            many +=
                QStringLiteral(
                    R"({"version_number":%1,"original_filename":"Bericht.pdf","file_size":%2,"uploaded_at":"2024-03-0%1T09:15:00","username":"Anna","note":%3}%4)")
                    .arg(v)
                    .arg(v * 40960)
                    .arg(v % 3 == 0 ? QStringLiteral("\"Seite %1 ergänzt\"").arg(v)
                                    : QStringLiteral("null"))
                    .arg(v > 1 ? QStringLiteral(",") : QString());
        many += QStringLiteral("]}");
        history(
            "dialog-history-scrolling", [&] { server.enqueueOk(many.toUtf8()); }, "versionList");

        {
            // The result is kept in a local until the dialog has closed at the end of the block.
            auto note = w.state->promptVersionNote();
            QVERIFY(waitOpened("textDialog"));
            typeText(w.window, QStringLiteral("Unterschrift ergaenzt"));
            save("dialog-version-note");
            escape("textDialog");
        }

        // An upload under way: the peer stops reading, so the bar stays
        // part way.
        server.setReadingPaused(true);
        server.enqueueHold({});
        // 16 << 20 is 16 MiB. A small file could vanish whole into the socket buffers and count as
        // sent although nobody reads.
        w.state->uploadDropped({QUrl::fromLocalFile(file("Scan_Bauantrag.pdf", 16 << 20)),
                                QUrl::fromLocalFile(file("Lageplan.pdf", 10))});
        QVERIFY(waitOpened("uploadOptionsDialog"));
        click(qobject_cast<QQuickItem *>(
            findByName(popup("uploadOptionsDialog"), QStringLiteral("confirmButton"))));
        QVERIFY(QTest::qWaitFor([&] { return shown(item("uploadProgress")); }, kWait));
        // Time for the buffers to fill, after which the bar stands still.
        QTest::qWait(1000);
        save("upload-progress");
        click(item("cancelUploads"));
        server.setReadingPaused(false);
    }
};

QTEST_MAIN(ChangeDialogsTest)
#include "test_change_dialogs.moc"
