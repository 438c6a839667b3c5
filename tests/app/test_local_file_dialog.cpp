// The product's own file dialog in a real window, asked through the UI port
// as the upload flows ask: what a folder lists and in which order, moving
// between folders, typed paths, what each way out answers, and the names
// screen readers hear.

#include "view_support.h"

#include "look/accessibility.h"
#include "app/file_dialogs.h"
#include "app/local_folder_model.h"
#include "look/fonts.h"
#include "app/qml_ui_port.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>
#include <optional>

// References the statically linked QML plugin so that the linker keeps it and kHost can import the
// module.
Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// Limit in milliseconds for each wait; a wait ends as soon as its condition is met.
constexpr int kWait = 15000;

// The port is a required property, so the window can be created only if init() supplies it. It
// belongs to the test and not to QML, which lets askFiles() call it directly.
const QByteArray kHost = R"(
import QtQuick
import Aktenhort
Window {
    id: window
    required property QmlUiPort port
    width: 900
    height: 720
    visible: true
    color: Theme.surface
    DialogHost { port: window.port }
}
)";

// Written in lower case and without a dot, yet "Akte.ZIP" is expected to pass, so matching must
// ignore case.
const QStringList kArchives{QStringLiteral("zip"), QStringLiteral("rar"), QStringLiteral("gz"),
                            QStringLiteral("tgz")};

using Answer = std::optional<QStringList>;

// Two levels of optional keep three states apart: the outer one is empty while the dialog is open,
// the inner one is empty after cancelling, and otherwise there is a list of paths. The question is
// taken by value because ask() passes a temporary, which the coroutine must outlive.
QCoro::Task<> askFiles(QmlUiPort *port, FileQuestion question, std::optional<Answer> *answer)
{
    *answer = co_await port->chooseFiles(question);
}

} // namespace

class LocalFileDialogTest : public QObject {
    Q_OBJECT

private:
    // One fixture folder for the whole run, filled in initTestCase(). Tests that add to it have to
    // tidy up, since the others compare its complete listing.
    QTemporaryDir m_files;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QmlUiPort> m_port;
    QQuickWindow *m_window = nullptr;
    // Holds the running question. It is optional so that ask() can replace it and cleanup() can
    // drop it before the port goes.
    std::optional<QCoro::Task<>> m_task;
    std::optional<Answer> m_answer;

    // Without an argument this is the fixture folder itself, in the same form as folder() reports
    // it, so the two can be compared directly.
    QString path(const QString &relative = {}) const
    {
        return relative.isEmpty() ? m_files.path() : m_files.filePath(relative);
    }
    // Fills the file with the given number of bytes, as the rows speak the size. Its folder must
    // exist already. A failure ends the whole run, since every listing compared later would be
    // wrong.
    void write(const QString &relative, qsizetype size)
    {
        QFile out(path(relative));
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(size, 'x')) != size)
            qFatal("cannot write %s", qPrintable(out.fileName()));
    }
    QQuickItem *item(const char *name) const
    {
        return findItem(m_window, QString::fromLatin1(name));
    }
    // Looked up anew on each call. The result may be null, which opened() allows for; the helpers
    // that look inside the dialog need it to exist, so call ask() first.
    QObject *dialog() const
    {
        return findByName(m_window->contentItem(), QStringLiteral("localFileDialog"));
    }
    QObject *inDialog(const char *name) const
    {
        return findByName(dialog(), QString::fromLatin1(name));
    }
    // Reads the model from the list view itself, so the tests check the rows that the view is
    // really showing.
    app::LocalFolderModel *listing() const
    {
        return qobject_cast<app::LocalFolderModel *>(
            qvariant_cast<QObject *>(inDialog("folderEntries")->property("model")));
    }
    // QML singletons belong to an engine, so this must ask m_engine. The type id is known only
    // once the module has been loaded, which init() has done by then.
    app::FileDialogs *fileDialogs() const
    {
        const int type = qmlTypeId("Aktenhort", 1, 0, "FileDialogs");
        return m_engine->singletonInstance<app::FileDialogs *>(type);
    }
    QQuickItem *entries() const { return qobject_cast<QQuickItem *>(inDialog("folderEntries")); }
    // Null for a row without an item: the view creates items only for rows in or near its visible
    // part. Use the overload by name for rows that may need scrolling.
    QQuickItem *row(int index) const
    {
        QQuickItem *found = nullptr;
        QMetaObject::invokeMethod(entries(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, found),
                                  Q_ARG(int, index));
        return found;
    }
    // Scrolls the row into view before fetching its item, as otherwise there may be none to click.
    // Returns null if the folder does not list the name.
    QQuickItem *row(const QString &name) const
    {
        for (int i = 0; i < listing()->rowCount(); ++i) {
            if (names()[i] == name) {
                QMetaObject::invokeMethod(entries(), "positionViewAtIndex", Q_ARG(int, i),
                                          Q_ARG(int, 2 /* ListView.Contain */));
                return row(i);
            }
        }
        return nullptr;
    }
    QStringList names() const
    {
        QStringList shown;
        for (int i = 0; i < listing()->rowCount(); ++i)
            shown << listing()->index(i).data(app::LocalFolderModel::NameRole).toString();
        return shown;
    }
    QString folder() const { return listing()->folder(); }
    // Folders are read in the background, so the rows are reliable only after loading has ended.
    // Returns at once when nothing is loading, and false on a timeout.
    bool settled() const
    {
        return QTest::qWaitFor([&] { return !listing()->loading(); }, kWait);
    }
    bool opened() const { return dialog() && dialog()->property("opened").toBool(); }

    // Asks as the upload flows do and waits for the dialog and its folder.
    void ask(bool multiple, const QStringList &extensions = {})
    {
        // The old answer has to go first, or answered() would report it for the new question.
        // Tests that ask twice end the first question before they ask again.
        m_answer.reset();
        m_task.emplace(askFiles(m_port.get(), FileQuestion{multiple, extensions}, &m_answer));
        QVERIFY(QTest::qWaitFor([&] { return opened(); }, kWait));
        QVERIFY(settled());
    }
    bool answered() const
    {
        return QTest::qWaitFor([&] { return m_answer.has_value(); }, kWait);
    }
    // Types into the path field and presses Enter there.
    void type(const QString &text)
    {
        QQuickItem *field = item("folderPathField");
        // Emptied first so that the typed text replaces the path shown instead of being added to
        // it. The rest goes through real key events, as a user would cause them.
        field->setProperty("text", QString());
        field->forceActiveFocus();
        typeText(m_window, text);
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(settled());
    }
    // Waits after each key because any of them may change the folder; callers can then press the
    // next one or compare rows straight away.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window, key, modifiers);
        QVERIFY(settled());
    }
    QQuickItem *button(const char *name) const
    {
        return qobject_cast<QQuickItem *>(inDialog(name));
    }

private slots:
    void initTestCase()
    {
        // Set before the first port exists, so that questions open the program's own dialog. The
        // items looked up here would not be found in a dialog of the desktop.
        qputenv("AKTENHORT_FILE_DIALOG", "builtin");
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        look::installFonts();
        look::installAccessibility();
        QVERIFY(m_files.isValid());
        const QDir root(path());
        // Mixed case, an umlaut and a leading dot each test one rule of the listing; "leer" and
        // "nur-text" serve messages(). The names are UTF-8 bytes, hence fromUtf8.
        for (const char *name : {"archiv", "Belege", "leer", "nur-text", "Übersicht", "Zahlen",
                                 ".versteckt"})
            QVERIFY(root.mkdir(QString::fromUtf8(name)));
        // Sizes chosen for the spoken text: 10 stays "10 B", 2048 / 1024 gives "2 KB", and 1572864
        // / 1048576 gives "1.5 MB".
        write(QStringLiteral("b.txt"), 10);
        write(QStringLiteral("Akte.ZIP"), 2048);
        write(QStringLiteral("ablage.tgz"), 1572864);
        write(QStringLiteral("Zeugnis.pdf"), 3);
        write(QStringLiteral(".notizen.zip"), 5);
        write(QStringLiteral("Belege/Rechnung.pdf"), 1);
        write(QStringLiteral("Belege/Quittung.zip"), 1);
        write(QStringLiteral("nur-text/liesmich.txt"), 1);
    }

    void init()
    {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_port = std::make_unique<QmlUiPort>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Must come before loadData(), which creates the window and needs its required port at
        // that moment.
        m_engine->setInitialProperties({{QStringLiteral("port"), QVariant::fromValue(m_port.get())}});
        m_engine->loadData(kHost, QUrl(QStringLiteral("qrc:/qt/qml/Aktenhort/test/Host.qml")));
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanup()
    {
        // The order matters: first the coroutine that waits on the port, then the engine whose QML
        // refers to the port, and the port last. The window belonged to the engine, so its pointer
        // is cleared too.
        m_task.reset();
        m_engine.reset();
        m_port.reset();
        m_window = nullptr;
    }

    // Folders first, then files, each by name regardless of case and with
    // "Ü" beside "U"; hidden entries never, the archive filter keeps only
    // matching files whatever their case. Every row is named for screen
    // readers by its name and kind or size.
    void sortsAndFilters_data()
    {
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QStringList>("shown");
        // Plain comparison of character codes would put "Belege" and "Zahlen" before "archiv", and
        // "Übersicht" after "Zahlen". The hidden ".notizen.zip" is missing from both rows,
        // although its ending passes the archive filter.
        const QStringList folders{"archiv", "Belege", "leer", "nur-text", "Übersicht", "Zahlen"};
        QTest::newRow("any file") << QStringList{}
                                  << folders + QStringList{"ablage.tgz", "Akte.ZIP", "b.txt",
                                                           "Zeugnis.pdf"};
        QTest::newRow("archives") << kArchives << folders + QStringList{"ablage.tgz", "Akte.ZIP"};
    }

    void sortsAndFilters()
    {
        QFETCH(QStringList, extensions);
        QFETCH(QStringList, shown);
        ask(false, extensions);
        // The dialog opens elsewhere, so each test that needs the fixture first types its path.
        type(path());
        QCOMPARE(names(), shown);
        // These rows are listed with and without the filter. "b.txt" appears only without it and
        // is therefore checked separately below.
        const QList<std::pair<QString, QString>> spoken{
            {"Belege", "Belege, Ordner"},
            {"ablage.tgz", "ablage.tgz, 1.5 MB"},
            {"Akte.ZIP", "Akte.ZIP, 2 KB"},
        };
        for (const auto &[name, expected] : spoken)
            QCOMPARE(accessibleName(row(name)), expected);
        if (extensions.isEmpty())
            QCOMPARE(accessibleName(row(QStringLiteral("b.txt"))), QStringLiteral("b.txt, 10 B"));
    }

    // The dialog's own controls, as a screen reader meets them.
    void controlsAreNamed()
    {
        ask(true);
        QCOMPARE(dialog()->property("title").toString(), QStringLiteral("Dateien auswählen"));
        QCOMPARE(accessibleName(item("folderPathField")), QStringLiteral("Ordner"));
        QCOMPARE(accessibleName(inDialog("parentFolderButton")),
                 QStringLiteral("Übergeordneter Ordner"));
        QCOMPARE(accessibleName(entries()), QStringLiteral("Inhalt des Ordners"));
        QCOMPARE(accessibleName(inDialog("cancelButton")), QStringLiteral("Abbrechen"));
        QCOMPARE(accessibleName(inDialog("confirmButton")), QStringLiteral("Auswählen"));
        // The first question has to be answered before ask() can put the second, whose title is in
        // the singular.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(answered());
        ask(false);
        QCOMPARE(dialog()->property("title").toString(), QStringLiteral("Datei auswählen"));
    }

    // It opens in the home folder, and later in the folder it was left in,
    // chosen from or not.
    void startsAtHomeThenLastFolder()
    {
        ask(false);
        // Earlier tests left the dialog in the fixture folder, so finding the home folder here
        // also shows that the memory does not outlast the engine and port of a test.
        QCOMPARE(folder(), QDir::homePath());
        QCOMPARE(item("folderPathField")->property("text").toString(), QDir::homePath());
        // Typing the path of a file does two things: it opens the folder "Belege" and chooses the
        // file, which is why the confirm button can be clicked next.
        type(path(QStringLiteral("Belege/Rechnung.pdf")));
        click(button("confirmButton"));
        QVERIFY(answered());
        ask(true);
        QCOMPARE(folder(), path(QStringLiteral("Belege")));
        // Left by Escape with nothing chosen, and still "leer" must be the folder the next
        // question opens in.
        type(path(QStringLiteral("leer")));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(answered());
        ask(false);
        QCOMPARE(folder(), path(QStringLiteral("leer")));
    }

    // Into a folder by Enter or a click, out by Backspace, Alt+Up or the
    // button; coming out, the folder left is the current row.
    void foldersInAndOut_data()
    {
        QTest::addColumn<bool>("byClick");
        QTest::addColumn<QString>("out");
        QTest::newRow("Enter, Backspace") << false << "backspace";
        QTest::newRow("click, Alt+Up") << true << "altUp";
        QTest::newRow("Enter, button") << false << "button";
    }

    void foldersInAndOut()
    {
        QFETCH(bool, byClick);
        QFETCH(QString, out);
        ask(false);
        type(path());
        entries()->forceActiveFocus();
        // The rows start with "archiv" at 0 and "Belege" at 1, so a single Down is enough.
        key(Qt::Key_Down); // "archiv" to "Belege"
        QQuickItem *belege = row(QStringLiteral("Belege"));
        QVERIFY(belege->hasActiveFocus());
        if (byClick)
            click(belege);
        else
            key(Qt::Key_Return);
        // click() does not wait for the folder as key() does, so this covers both ways in.
        QVERIFY(settled());
        QCOMPARE(folder(), path(QStringLiteral("Belege")));
        QCOMPARE(item("folderPathField")->property("text").toString(), folder());
        QCOMPARE(names(), (QStringList{"Quittung.zip", "Rechnung.pdf"}));
        if (out == u"backspace")
            key(Qt::Key_Backspace);
        else if (out == u"altUp")
            key(Qt::Key_Up, Qt::AltModifier);
        else
            click(button("parentFolderButton"));
        QVERIFY(settled());
        QCOMPARE(folder(), path());
        // Index 1 is "Belege" again. Starting over at 0 would cost keyboard users their place each
        // time they leave a folder.
        QCOMPARE(entries()->property("currentIndex").toInt(), 1);
    }

    // What each way out answers through the port: the chosen files in the
    // order shown (however they were ticked), or nothing.
    void answers_data()
    {
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<QStringList>("clicked");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("one file, Enter") << false << QStringList{} << "enter"
                                         << QStringList{"ablage.tgz"} << false;
        QTest::newRow("one file, double click") << false << QStringList{} << "doubleClick"
                                                << QStringList{"Akte.ZIP"} << false;
        // With a single choice the second click replaces the first, so only "b.txt" is left.
        QTest::newRow("one file, last click wins")
            << false << QStringList{"Zeugnis.pdf", "b.txt"} << "confirm" << QStringList{"b.txt"}
            << false;
        // Clicked as Zeugnis, b, Akte but answered as Akte, b, Zeugnis: the order of the rows
        // counts, not that of the clicks.
        QTest::newRow("several, in the order shown")
            << true << QStringList{"Zeugnis.pdf", "b.txt", "Akte.ZIP"} << "confirm"
            << QStringList{"Akte.ZIP", "b.txt", "Zeugnis.pdf"} << false;
        // The second click on "b.txt" takes its tick away again, which leaves "Akte.ZIP" alone.
        QTest::newRow("several, one ticked twice")
            << true << QStringList{"b.txt", "Akte.ZIP", "b.txt"} << "confirm"
            << QStringList{"Akte.ZIP"} << false;
        // A file is ticked before leaving, to show that cancelling discards the choice instead of
        // returning it.
        QTest::newRow("Escape") << true << QStringList{"b.txt"} << "escape" << QStringList{}
                                << true;
        QTest::newRow("Abbrechen") << false << QStringList{"b.txt"} << "cancel" << QStringList{}
                                   << true;
    }

    void answers()
    {
        QFETCH(bool, multiple);
        QFETCH(QStringList, clicked);
        QFETCH(QString, finish);
        QFETCH(QStringList, answer);
        QFETCH(bool, cancelled);
        ask(multiple);
        type(path());
        // Going to a folder chooses nothing, so there must be nothing to confirm yet.
        QVERIFY(!button("confirmButton")->isEnabled());
        for (const QString &name : clicked)
            click(row(name));
        if (finish == u"enter") {
            entries()->forceActiveFocus();
            // Walks down until the current row has the wanted name. From "archiv" at 0, past the
            // six folders, "ablage.tgz" at 6 takes six steps. value() gives an empty string for an
            // index outside the list instead of failing.
            while (names().value(entries()->property("currentIndex").toInt()) != answer.first())
                key(Qt::Key_Down);
            key(Qt::Key_Return);
        } else if (finish == u"doubleClick") {
            QQuickItem *target = row(answer.first());
            // The mouse event needs window coordinates, so the centre of the row is mapped from
            // its own. row() has already scrolled it into view.
            const QPoint centre =
                target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
            QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, centre);
        } else if (finish == u"confirm") {
            QVERIFY(button("confirmButton")->isEnabled());
            click(button("confirmButton"));
        } else if (finish == u"escape") {
            QTest::keyClick(m_window, Qt::Key_Escape);
        } else {
            click(button("cancelButton"));
        }
        QVERIFY(answered());
        QVERIFY(!opened());
        if (cancelled) {
            // Cancelled means no list at all, which is different from a list without files.
            QCOMPARE(*m_answer, std::nullopt);
            return;
        }
        QStringList expected;
        // The port answers with full paths, while the rows and the test data hold bare names.
        for (const QString &name : answer)
            expected << path(name);
        QCOMPARE(*m_answer, Answer(expected));
    }

    // The path field takes folders and files, absolute, relative to the
    // folder shown, with "~" or as a file URL; a file is chosen in its
    // folder (even a hidden one), anything else is explained below the field.
    void typedPaths_data()
    {
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("typed"); // "{dir}" stands for the fixture folder
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("problem");
        QTest::newRow("folder") << QStringList{} << "{dir}/Belege"
                                << "{dir}/Belege" << "" << "";
        QTest::newRow("relative, trailing slash") << QStringList{} << "nur-text/"
                                                  << "{dir}/nur-text" << "" << "";
        QTest::newRow("home") << QStringList{} << "~" << QDir::homePath() << "" << "";
        QTest::newRow("file") << QStringList{} << "{dir}/Belege/Rechnung.pdf"
                              << "{dir}/Belege" << "Rechnung.pdf" << "";
        // The folder begins with a slash, so the filled-in URL has the usual three after "file:".
        QTest::newRow("file URL") << kArchives << "file://{dir}/Akte.ZIP"
                                  << "{dir}" << "Akte.ZIP" << "";
        // The one case where a hidden file is listed: typing its name chooses it, and the list
        // must then show it as the current row.
        QTest::newRow("hidden file") << kArchives << "{dir}/.notizen.zip"
                                     << "{dir}" << ".notizen.zip" << "";
        // On a problem the dialog stays in the folder it showed and chooses nothing; only the text
        // below the field changes.
        QTest::newRow("missing") << QStringList{} << "{dir}/fehlt"
                                 << "{dir}" << ""
                                 << "Diesen Ordner oder diese Datei gibt es nicht.";
        QTest::newRow("file outside the filter")
            << kArchives << "{dir}/b.txt" << "{dir}" << ""
            << "Diese Art von Datei kann hier nicht gewählt werden.";
    }

    void typedPaths()
    {
        QFETCH(QStringList, extensions);
        QFETCH(QString, typed);
        QFETCH(QString, folder);
        QFETCH(QString, chosen);
        QFETCH(QString, problem);
        const auto fill = [&](QString text) { return text.replace(QStringLiteral("{dir}"), path()); };
        ask(false, extensions);
        // Goes to the fixture first, which gives "nur-text/" a folder to be relative to and the
        // failing rows a known folder to stay in.
        type(path());
        type(fill(typed));
        // The fetched column hides the method of the same name, hence "this->".
        QCOMPARE(this->folder(), fill(folder));
        QCOMPARE(item("folderPathProblem")->property("text").toString(), problem);
        QCOMPARE(shown(item("folderPathProblem")), !problem.isEmpty());
        if (chosen.isEmpty()) {
            // A typed folder or a refused path must leave nothing chosen; such rows end here,
            // since there is no file to confirm.
            QCOMPARE(listing()->chosenCount(), 0);
            return;
        }
        QCOMPARE(names().value(entries()->property("currentIndex").toInt()), chosen);
        click(button("confirmButton"));
        QVERIFY(answered());
        QCOMPARE(*m_answer, Answer(QStringList{fill(folder) + u'/' + chosen}));
    }

    // A folder that shows nothing says why.
    void messages_data()
    {
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QStringList{} << "leer" << "Dieser Ordner ist leer.";
        QTest::newRow("nothing passes the filter")
            << kArchives << "nur-text" << "Keine passenden Dateien in diesem Ordner.";
        // "weg" is never created. The typed path of a missing folder would be refused at the
        // field, so messages() gets there through the remembered folder.
        QTest::newRow("gone") << QStringList{} << "weg" << "Ordner kann nicht gelesen werden.";
        QTest::newRow("no permission") << QStringList{} << "gesperrt"
                                       << "Ordner kann nicht gelesen werden.";
    }

    void messages()
    {
        QFETCH(QStringList, extensions);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        if (folder == u"gesperrt") {
            QVERIFY(QDir(path()).mkdir(folder));
            QFile::setPermissions(path(folder), QFileDevice::Permissions());
            // Some accounts, such as root, can read a folder without any permissions. The message
            // would not appear then, so the row is skipped, after removing the folder because
            // QSKIP returns at once.
            const bool readable = QFileInfo(path(folder)).isReadable();
            if (readable) {
                QDir(path()).rmdir(folder);
                QSKIP("running with rights that read any folder");
            }
        }
        // Has to be set before asking, as the dialog reads it when it opens.
        fileDialogs()->setLastFolder(path(folder));
        ask(false, extensions);
        // Removed before the checks, because a failed one returns early and the leftover folder
        // would then show up in other listings. Removing an empty folder depends on the rights of
        // its parent, so it works here; in the other rows there is nothing to remove.
        QDir(path()).rmdir(QStringLiteral("gesperrt"));
        QCOMPARE(listing()->rowCount(), 0);
        QQuickItem *text = qobject_cast<QQuickItem *>(inDialog("folderMessage"));
        QVERIFY(shown(text));
        QCOMPARE(accessibleName(text), message);
    }

    // With AKTENHORT_SCREENSHOT_DIR set, saves the dialog in its states as
    // pictures, to look at.
    void screenshot()
    {
        const Recorder recorder;
        if (!recorder.enabled())
            QSKIP("AKTENHORT_SCREENSHOT_DIR not set");
        const auto save = [&](const char *name) {
            QVERIFY(recorder.save(m_window, QString::fromLatin1(name)));
        };
        ask(false);
        type(path());
        entries()->forceActiveFocus();
        // Moves to the last row, so the picture shows a current file and not a folder.
        key(Qt::Key_End);
        save("dialog-local-file-single");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(answered());

        ask(true, kArchives);
        type(path());
        click(row(QStringLiteral("ablage.tgz")));
        click(row(QStringLiteral("Akte.ZIP")));
        save("dialog-local-file-several");
        // The file exists but is no archive, so the path field shows its problem text for the
        // picture.
        type(path(QStringLiteral("b.txt")));
        save("dialog-local-file-path-problem");
        type(path(QStringLiteral("nur-text")));
        save("dialog-local-file-no-match");
        // Done last because the narrow size stays for every later picture; the next test gets a
        // new window from init().
        m_window->resize(360, 640);
        type(path(QStringLiteral("leer")));
        save("dialog-local-file-empty-360");
    }
};

// Provides main() with the application object and runs the private slots. The .moc include below
// supplies the generated code for the class declared in this file.
QTEST_MAIN(LocalFileDialogTest)
#include "test_local_file_dialog.moc"
