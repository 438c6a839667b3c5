// Text from outside shows as the characters it is made of: markup in a
// name, a description, a note or a server message neither styles the text
// nor makes the QML engine fetch the picture it names. And the engine
// refuses every address that is not local, whatever asks for it.

#include "documents_window.h"
#include "scripted_server.h"
#include "view_support.h"

#include "app/message_handler.h"
#include "app/network_guard.h"
#include "look/accessibility.h"
#include "look/fonts.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QScopeGuard>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Puts markup that names a picture on a listening server into texts shown by the documents window,
// then checks that it appears as plain characters and that nothing connects. A scripted server
// supplies the answers; a second one only counts connections. Further tests run bare QML engines
// to check the network guard and the routing of Qt's warnings, and two tables check the functions
// that cut file names from messages and judge addresses. The window and the temporary directory
// are shared by the whole run, so the window is closed after each data row.
Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// Markup naming a picture on listener: fetching it would connect there.
QString markupOn(const ScriptedServer &listener)
{
    return QStringLiteral("<img src=\"http://127.0.0.1:%1/bild.png\"><font size=7>Ü</font>")
        .arg(listener.port());
}

// The visible text items under `root` whose text holds `part`; those
// that are not plain text go to `rich`.
int holders(QQuickItem *root, const QString &part, QStringList &rich)
{
    // Walks the tree depth first and returns the number of matches, while the offending ones
    // gather in the list shared by all levels.
    int found = 0;
    // An item counts as visible only if its ancestors are too, so text waiting in a hidden parent
    // is no match. Asking for the class by name also accepts types derived from Text.
    if (root->isVisible() && root->inherits("QQuickText") &&
        root->property("text").toString().contains(part)) {
        ++found;
        // Text's default format is AutoText, value 2, which may turn into rich text by itself. An
        // item that merely leaves the format unset is therefore reported as well.
        if (root->property("textFormat").toInt() != 0) // Text.PlainText
            rich << root->objectName() + QLatin1Char(':') + root->metaObject()->className();
    }
    // These are the visual children, which can differ from the QObject children.
    for (QQuickItem *child : root->childItems())
        found += holders(child, part, rich);
    return found;
}

// The lines the message handler passes on, as Qt would print them.
QStringList g_lines;

// Puts the category in front, as in "aktenhort.qml: text", so that a test can tell by the start of
// a line which way it came. The category pointer may be null and then counts as empty.
void captureLine(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    g_lines << QString::fromLatin1(context.category ? context.category : "") + QLatin1String(": ") +
                   message;
}

// Travels through the data table as an int and is cast back in the test. Two pairs share their
// markup: Title opens the folder that FolderName only lists, and Confirmation asks about the
// document that DocumentName only lists.
enum class Place {
    FolderName,
    DocumentName,
    Description,
    Title,
    Confirmation,
    Notice,
    MemberName,
    VersionNote,
    ServerError,
};

// One folder and one document, so the window shows the folder as card 0 and the document as card
// 1; the tests rely on these positions.
QByteArray listingWith(const QString &folder, const QString &document,
                       const QString &description)
{
    Json doc = documentJson({10, document});
    doc["description"] = description.toStdString();
    const Json listing = {{"ordner", Json::array({Json{{"id", 1}, {"name", folder.toStdString()}}})},
                          {"dokumente", Json::array({doc})}};
    return QByteArray::fromStdString(listing.dump());
}

} // namespace

class OutsideTextTest : public QObject {
    Q_OBJECT

private:
    DocumentsWindow w;
    // Lives as long as the test object. Rows write the same paths again, which works because
    // opening for writing truncates the file. The directory also serves as a search path without
    // programs.
    QTemporaryDir files;

    QObject *popup(const char *name)
    {
        return findByName(w.window->contentItem(), QString::fromLatin1(name));
    }
    // Looks the popup up again on each round, because it may not exist yet. The property turns
    // true only once the opening transition has ended, so a click that follows meets a dialog at
    // rest.
    bool waitOpened(const char *name)
    {
        return QTest::qWaitFor(
            [&] {
                QObject *dialog = popup(name);
                return dialog && dialog->property("opened").toBool();
            },
            kWait);
    }

private slots:
    void initTestCase()
    {
        // The style must be chosen before the first QML that imports Qt Quick Controls is loaded,
        // hence here and not where a window opens.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        look::installFonts();
        look::installAccessibility();
        QVERIFY(files.isValid());
    }

    // Runs after every data row, also when a check failed halfway and after tests that never
    // opened the window.
    void cleanup() { w.close(); }

    // The window's engine has no network guard here: only plain text keeps
    // the picture from being fetched.
    void markupShowsAsCharacters_data()
    {
        QTest::addColumn<int>("row"); // a Place
        QTest::newRow("folder name") << int(Place::FolderName);
        QTest::newRow("document name") << int(Place::DocumentName);
        QTest::newRow("description") << int(Place::Description);
        QTest::newRow("title") << int(Place::Title);
        QTest::newRow("confirmation") << int(Place::Confirmation);
        QTest::newRow("notice") << int(Place::Notice);
        QTest::newRow("member name") << int(Place::MemberName);
        QTest::newRow("version note") << int(Place::VersionNote);
        QTest::newRow("server error") << int(Place::ServerError);
    }

    void markupShowsAsCharacters()
    {
        QFETCH(int, row);
        const auto place = Place(row);
        // Must listen before the markup is built, since the markup contains its port. No answer is
        // queued on it; only its connection count matters.
        ScriptedServer listener;
        const QString markup = markupOn(listener);
        const QString plain = QStringLiteral("Akte");
        const QString folder = place == Place::FolderName || place == Place::Title ? markup : plain;
        const QString document =
            place == Place::DocumentName || place == Place::Confirmation ? markup : plain;
        const QString description = place == Place::Description ? markup : QString();
        ScriptedServer server;
        // Here the first listing itself fails, and the markup arrives as the error message.
        if (place == Place::ServerError)
            server.enqueueError(markup);
        else
            server.enqueueOk(listingWith(folder, document, description));
        QVERIFY(w.open(server.baseUrl(), freshOptions()));
        QVERIFY(w.settle());
        // The error row has no cards, so waiting for one would only run into the time limit.
        if (place != Place::ServerError)
            QVERIFY(QTest::qWaitFor([&] { return w.card(1) != nullptr; }, kWait));

        // Folder name, document name, description and server error are already on screen at this
        // point; the other places need further steps.
        switch (place) {
        case Place::Title:
            // The answer is queued before the click that requests it. The opened folder is empty,
            // so the card that held the markup is gone and the match has to come from elsewhere,
            // such as the title.
            server.enqueueOk(listingJson({}, {}));
            click(w.card(0));
            QVERIFY(w.settle());
            break;
        case Place::Confirmation:
            // Key events go to the item with the focus, so the card needs it before Delete is
            // pressed.
            w.card(1)->forceActiveFocus();
            QTest::keyClick(w.window, Qt::Key_Delete);
            QVERIFY(waitOpened("confirmDialog"));
            break;
        case Place::Notice:
            // Answers the deletion, which is sent only after the confirmation. The document is
            // called "Akte" in this row, so the dialog itself holds no markup and the later match
            // comes from the error's text.
            server.enqueueError(markup);
            w.card(1)->forceActiveFocus();
            QTest::keyClick(w.window, Qt::Key_Delete);
            QVERIFY(waitOpened("confirmDialog"));
            click(qobject_cast<QQuickItem *>(
                findByName(popup("confirmDialog"), QStringLiteral("confirmButton"))));
            QVERIFY(waitOpened("snackbar"));
            break;
        case Place::MemberName: {
            const QString path = files.filePath(QStringLiteral("Plan.pdf"));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write("abc") == 3);
            out.close();
            w.state->uploadDropped({QUrl::fromLocalFile(path)});
            QVERIFY(waitOpened("uploadOptionsDialog"));
            click(w.item("visibility_selected"));
            const Json members = {{"members", Json::array({Json{{"user_id", 5},
                                                                 {"firstname", markup.toStdString()},
                                                                 {"lastname", "Schmidt"}}})}};
            // Queued before the button is clicked. An open dialog does not yet mean that the
            // answer has arrived, so the list is awaited separately.
            server.enqueueOk(QByteArray::fromStdString(members.dump()));
            click(w.item("membersButton"));
            QVERIFY(waitOpened("memberPickerDialog"));
            QVERIFY(QTest::qWaitFor([&] { return shown(w.item("memberList")); }, kWait));
            break;
        }
        case Place::VersionNote: {
            const Json versions = {
                {"versions", Json::array({Json{{"version_number", 1},
                                               {"original_filename", "Akte.pdf"},
                                               {"file_size", 100},
                                               {"uploaded_at", "2024-03-01T12:00:00"},
                                               {"username", "Anna"},
                                               {"note", markup.toStdString()}}})}};
            server.enqueueOk(QByteArray::fromStdString(versions.dump()));
            // A QML function's untyped parameters are of type QVariant, and the argument must be
            // passed as such for the call to be matched.
            QMetaObject::invokeMethod(w.item("screen"), "showHistory", Q_ARG(QVariant, 1));
            QVERIFY(waitOpened("versionHistoryDialog"));
            QVERIFY(QTest::qWaitFor([&] { return shown(w.item("versionList")); }, kWait));
            break;
        }
        default:
            break;
        }

        // The search may run several times, but a round that finds nothing adds nothing here, so
        // the list describes just the round that succeeded.
        QStringList rich;
        QVERIFY(QTest::qWaitFor([&] { return holders(w.window->contentItem(), markup, rich) > 0; },
                                kWait));
        // Names each offender as objectName:className, which leads to the QML item to look at.
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join(QLatin1String(", "))));
        // That nothing happens cannot be waited for, only given time. The markup is on screen by
        // now, so a fetch would have had its cause.
        QTest::qWait(300); // time for a fetch to begin
        QCOMPARE(listener.connectionCount(), 0);
    }

    // Whatever asks, the engine fetches nothing but local addresses.
    void engineFetchesNothingRemote_data()
    {
        QTest::addColumn<QString>("qml"); // %1: an address on the listener
        // Done means that loading ended in an error, not merely that it has not begun.
        QTest::newRow("picture")
            << R"(import QtQuick
                  Image { source: "%1"; property bool done: status === Image.Error })";
        // Text offers no loading status to wait for, so done is true from the start and the fixed
        // pause afterwards carries this row.
        QTest::newRow("picture in rich text")
            << R"(import QtQuick
                  Text { textFormat: Text.RichText; text: '<img src="%1">'
                         property bool done: true })";
        // DONE is also reached when a request fails, so the row ends whether the engine refuses or
        // not; the connection count decides.
        QTest::newRow("request")
            << R"(import QtQuick
                  Item {
                      property bool done: false
                      Component.onCompleted: {
                          const request = new XMLHttpRequest()
                          request.onreadystatechange = () => {
                              if (request.readyState === XMLHttpRequest.DONE)
                                  done = true
                          }
                          request.open("GET", "%1")
                          request.send()
                      }
                  })";
    }

    void engineFetchesNothingRemote()
    {
        QFETCH(QString, qml);
        ScriptedServer listener;
        QQmlEngine engine;
        // Has to come before the object is created, because bindings and onCompleted start their
        // fetches during creation.
        app::guardNetwork(engine);
        QQmlComponent component(&engine);
        component.setData(
            qml.arg(QStringLiteral("http://127.0.0.1:%1/bild.png").arg(listener.port()))
                .toUtf8(),
            QUrl(QStringLiteral("qrc:/test/Probe.qml")));
        // Declared after the engine and so destroyed before it, as an object of that engine must
        // be.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitFor([&] { return object->property("done").toBool(); }, kWait));
        QTest::qWait(300);
        QCOMPARE(listener.connectionCount(), 0);
    }

    // Qt's warnings about a document's file reach the console, if at all,
    // without its name: a picture that cannot be decoded, a file that no
    // application opens.
    void consoleHoldsNoNames_data()
    {
        QTest::addColumn<bool>("picture"); // else: a file without an application
        QTest::addColumn<bool>("categoriesOn");
        QTest::newRow("picture, categories off") << true << false;
        QTest::newRow("picture, categories on") << true << true;
        QTest::newRow("no application, categories off") << false << false;
        QTest::newRow("no application, categories on") << false << true;
    }

    void consoleHoldsNoNames()
    {
        QFETCH(bool, picture);
        QFETCH(bool, categoriesOn);
        const QString secret = QStringLiteral("Geheimvertrag Müller");
        // The picture row yields offline/12_Geheimvertrag Müller.png. The blank and the umlaut
        // matter: a cut that stopped at the first blank would leave half of the name.
        const QString path = files.filePath(QStringLiteral("offline/12_%1.%2")
                                                .arg(secret, QLatin1String(picture ? "png" : "unbekannt")));
        // Opening a file for writing does not create its directory.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile out(path);
        // Nine bytes of text under a picture's suffix, so decoding fails and Qt has something to
        // warn about.
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write("kein Bild") == 9);
        out.close();

        g_lines.clear();
        // The order matters: the capturing handler goes in first, so that the application's
        // handler, installed on top, passes its lines on to it. The guard puts the test
        // framework's handler back and clears the rules even when a check returns early.
        const QtMessageHandler testLog = qInstallMessageHandler(&captureLine);
        const auto restore = qScopeGuard([testLog] {
            QLoggingCategory::setFilterRules(QString());
            qInstallMessageHandler(testLog);
        });
        app::installMessageHandler();
        QLoggingCategory::setFilterRules(
            categoriesOn ? QStringLiteral("aktenhort.qt=true\naktenhort.qml=true") : QString());
        if (picture) {
            QQmlEngine engine;
            QQmlComponent component(&engine);
            component.setData("import QtQuick\nImage { asynchronous: false }", QUrl());
            std::unique_ptr<QObject> image(component.create());
            QVERIFY(image);
            image->setProperty("source", QUrl::fromLocalFile(path));
            QVERIFY(QTest::qWaitFor([&] { return image->property("status").toInt() == 3; },
                                    kWait)); // Image.Error
        } else {
            // No launcher on the search path: Qt names the file it could
            // not hand over.
            const QByteArray searchPath = qgetenv("PATH");
            // Restored straight after the call, since the variable belongs to the whole process
            // and later rows run in it too.
            qputenv("PATH", QFile::encodeName(files.path()));
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
            qputenv("PATH", searchPath);
        }
        QTest::qWait(100);

        // Without this check the loop below would pass on an empty list and prove nothing.
        if (categoriesOn)
            QVERIFY(!g_lines.isEmpty()); // the warning came through, routed
        else
            QVERIFY2(g_lines.isEmpty(), qPrintable(g_lines.join(QLatin1Char('\n'))));
        for (const QString &line : std::as_const(g_lines)) {
            // A line that bypassed the application's handler would carry Qt's own category here
            // and fail.
            QVERIFY2(line.startsWith(QLatin1String("aktenhort.")), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("Geheimvertrag")), qPrintable(line));
        }
    }

    void withoutNames_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A blank may belong to the name, so the cut runs to the end of the line and takes ":
        // Unsupported" with it.
        QTest::newRow("address with blanks")
            << "QML Image: Error decoding: file:///home/a/Geheim Vertrag.png: Unsupported"
            << "QML Image: Error decoding: <…>";
        // The qrc address is the program's own source and helps to find the fault; only the path
        // behind it goes.
        QTest::newRow("own source location kept")
            << "qrc:/qt/qml/Aktenhort/qml/X.qml:12:5: QML Image: Cannot open: /home/a/Akte.png"
            << "qrc:/qt/qml/Aktenhort/qml/X.qml:12:5: QML Image: Cannot open: <…>";
        // Quotes mark where the address ends, so the closing one stays.
        QTest::newRow("quoted address") << "Unable to detect a launcher for 'file:///tmp/12_A.xyz'"
                                        << "Unable to detect a launcher for '<…>";
        QTest::newRow("home") << "Kann ~/Akte.pdf nicht lesen"
                              << "Kann <…>";
        QTest::newRow("drive") << "Cannot open C:\\Users\\a\\Akte.pdf"
                               << "Cannot open <…>";
        QTest::newRow("share") << "Cannot open \\\\server\\a\\Akte.pdf"
                               << "Cannot open <…>";
        // The cut ends with its line, and the slash in 3/4 does not make a path.
        QTest::newRow("each line") << "Fehler\n  /home/a/Akte.pdf\n3/4 fertig"
                                   << "Fehler\n  <…>\n3/4 fertig";
    }

    void withoutNames()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(app::withoutNames(message), shown);
    }

    void localAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("local");
        QTest::newRow("qrc") << "qrc:/qt/qml/Aktenhort/icons/aktenhort-16.png" << true;
        QTest::newRow("file") << "file:///tmp/bild.png" << true;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << true;
        QTest::newRow("http") << "http://127.0.0.1/bild.png" << false;
        QTest::newRow("https") << "https://tresor.example/bild.png" << false;
        QTest::newRow("ftp") << "ftp://tresor.example/bild.png" << false;
        // The scheme alone does not decide: a file address with a host leads to another machine.
        QTest::newRow("network share") << "file://server/freigabe/bild.png" << false;
        QTest::newRow("no scheme") << "bild.png" << false;
    }

    void localAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, local);
        QCOMPARE(app::isLocalAddress(QUrl(address)), local);
    }
};

// Supplies the GUI application that the window needs. The moc output is included below because the
// class is declared in a source file.
QTEST_MAIN(OutsideTextTest)
#include "test_outside_text.moc"
