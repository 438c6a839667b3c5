/*
 * Runs Qt Test cases against a QML gallery window and checks what its controls tell accessibility
 * clients, how they answer keys and pointer, and how their popups open and close. The fonts and
 * the accessibility support are installed once for the process, while each test, and each data row
 * of it, gets a new engine and window. A test reaches a control by its object name, drives it with
 * simulated events or property writes, and reads the outcome from properties, signals or its
 * accessible interface. Popups and labels move over time, so a step that depends on one waits for
 * its state first. The icon look-up, the embedded fonts and the licence model are also tested
 * directly, without the gallery's controls.
 */
#include "look/accessibility.h"
#include "look/fonts.h"
#include "look/licenses.h"
#include "ways_back.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QGlyphRun>
#include <QSignalSpy>
#include <QTextLayout>
#include <QTest>
#include <QtGui/private/qfont_p.h>
#include <QtGui/private/qfontengine_p.h>
#include <QtGui/private/qguiapplication_p.h>
#include <QtQml/qqmlextensionplugin.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <memory>

// References the plugin of a statically linked QML module. Without this the linker may drop the
// plugin class, and an import of its module could fail at run time.
Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

namespace {

// The keys go to the window, which hands them to the item with active focus, so a test must set
// the focus first. toLatin1() gives 0 for a character beyond Latin-1, so the text has to stay
// within that range.
void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The glyph names the gallery uses; no accessible text may be one of them.
const QStringList kGlyphNames = {
    "folder_shared", "dns",         "person",    "lock",       "login",  "qr_code",
    "check",         "refresh",     "logout",    "arrow_back", "delete", "more_vert",
    "history",       "description", "folder",    "pin",        "upload", "error_outline",
    "info",          "upload_file", "folder_zip"};

// The state changes told to accessibility clients, while a test listens.
QList<std::pair<QObject *, QAccessible::State>> g_stateChanges;

// A plain function with a global list, because QAccessible takes a bare function pointer that can
// carry no context. The event is valid only during the call, so the object and the states are
// copied out of it. A bit set in changedStates() means that the state changed, not that it is now
// on.
void recordStateChange(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::StateChanged)
        g_stateChanges.append(
            {event->object(), static_cast<QAccessibleStateChangeEvent *>(event)->changedStates()});
}

// Appends name and value of the interface and everything below it, parents before children. A null
// interface ends the branch, and the depth limit of 64 ends a tree whose children lead back to a
// parent. Empty texts are collected as well.
void collectTexts(QAccessibleInterface *iface, QStringList &texts, int depth = 0)
{
    if (!iface || depth > 64)
        return;
    texts << iface->text(QAccessible::Name) << iface->text(QAccessible::Value);
    for (int i = 0; i < iface->childCount(); ++i)
        collectTexts(iface->child(i), texts, depth + 1);
}

} // namespace

// Qt Test runs the private slots: initTestCase() once, then for each test its _data slot, and
// init() and cleanup() around every row. The _data slots therefore run while no window exists and
// may only describe rows.
class TestStyle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void accessibleNames_data();
    void accessibleNames();
    void glyphNamesStaySilent();
    void accessibleStatesAsDrawn_data();
    void accessibleStatesAsDrawn();
    void maskedFieldNeverExposesItsText();
    void maskedFieldUnmaskedShowsText();
    void textNotificationsOfMaskedFields_data();
    void textNotificationsOfMaskedFields();
    void tabVisitsControlsInOrder();
    void buttonActivatesWithKeys_data();
    void buttonActivatesWithKeys();
    void toolTipLeavesWhatThePressOpened_data();
    void toolTipLeavesWhatThePressOpened();
    void busyButtonIsDisabledAndShowsProgress();
    void textFieldFocusAndAccepted();
    void textFieldContextMenu();
    void textFieldLabelFitsItsGap();
    void iconTextDrawsTheNamedGlyph_data();
    void iconTextDrawsTheNamedGlyph();
    void iconTextOfOtherNames_data();
    void iconTextOfOtherNames();
    void embeddedFontsAreDrawn_data();
    void embeddedFontsAreDrawn();
    void dialogCancels_data();
    void dialogCancels();
    void dialogConfirms();
    void dialogStaysOpenOnEnterInField();
    void snackbarReplacesAndHides();
    void sheetOpensWithFocusInside_data();
    void sheetOpensWithFocusInside();
    void sheetCancels_data();
    void sheetCancels();
    void sheetChooses_data();
    void sheetChooses();
    void aboutDialogShowsTheApplication();
    void licensesPageGoesBackAndCloses_data();
    void licensesPageGoesBackAndCloses();
    void licenseTexts_data();
    void licenseTexts();
    void screenshot();

private:
    // Searches the QObject children first and then the visual tree, and takes the first match, so
    // a name used twice needs a search from a nearer parent. The result is never null: a QVERIFY
    // cannot be used in a function that returns a value, so an unknown name ends the whole test
    // program through qFatal.
    template <typename T = QQuickItem> T *find(const char *name)
    {
        auto *object = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!object)
            object = qobject_cast<T *>(findVisual(m_window->contentItem(), name));
        if (!object)
            qFatal("no %s in the gallery", name);
        return object;
    }
    // Delegates of a view hang on their view by their visual parent only.
    static QQuickItem *findVisual(QQuickItem *root, const char *name)
    {
        // The root itself may match; otherwise the children are searched depth first, and null
        // means that no item below has the name.
        if (root->objectName() == QLatin1String(name))
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = findVisual(child, name))
                return found;
        }
        return nullptr;
    }
    QObject *findObject(const char *name) { return find<QObject>(name); }
    // Clicks the centre of the item in scene coordinates, which are those of the window. The event
    // goes to whatever lies on top at that point, so the item must already be in its final place
    // and uncovered.
    void clickAt(QQuickItem *item)
    {
        QTest::mouseClick(
            m_window.get(), Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    QQuickItem *openSheet();
    QQuickItem *openLicenses();
    // The Tab reason makes this count as keyboard focus, which Qt Quick Controls tell apart from
    // focus by pointer. A failing QVERIFY here marks the test as failed but returns only from this
    // helper, so the caller goes on.
    void focus(QQuickItem *item)
    {
        item->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(item->hasActiveFocus());
    }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the window's QML objects need their engine.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

void TestStyle::initTestCase()
{
    // Both come before init() makes the first window, so that every gallery is built with them in
    // place.
    aktenhort::look::installFonts();
    aktenhort::look::installAccessibility();
    // As with a screen reader running: Qt Quick hands some names over (a
    // dialog's title) only while accessibility is active.
    QPlatformAccessibility *accessibility =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    // Without platform accessibility the run stops here, as Qt Test skips the test functions once
    // initTestCase() has failed.
    QVERIFY(accessibility);
    accessibility->setActive(true);
}

// Builds a new gallery for every row, so counters such as loginClicks and sheetResult start
// afresh. If a check fails here, Qt Test does not run the body of the test.
void TestStyle::init()
{
    m_engine = std::make_unique<QQmlEngine>();
    // QML modules compiled into the program are looked up below this resource path.
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(m_engine.get(),
                            QUrl::fromLocalFile(QStringLiteral(STYLE_GALLERY_FILE)));
    // The caller owns what create() returns, and the unique_ptr takes it over. The pointer is null
    // when the QML does not load, and errorString() then says why; it is also null when the root
    // object is not a window.
    m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY2(m_window, qPrintable(component.errorString()));
    // An exposed window has been laid out and takes pointer events, and an active one gives its
    // focus item the active focus. Key and focus tests depend on both.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestStyle::cleanup()
{
    // The window goes first, while the engine that its bindings and objects belong to still
    // exists.
    m_window.reset();
    m_engine.reset();
}

void TestStyle::accessibleNames_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("name");
    // Roles travel as int, both here and in the comparison, so the enum needs no registration as a
    // meta type.
    QTest::addColumn<int>("role");
    QTest::newRow("text field: its label") << "serverField"
                                           << "Server" << int(QAccessible::EditableText);
    QTest::newRow("masked field: its label") << "passwordField"
                                             << "Passwort" << int(QAccessible::EditableText);
    QTest::newRow("button: its text") << "loginButton"
                                      << "Anmelden" << int(QAccessible::Button);
    QTest::newRow("icon button: its tooltip") << "refreshButton"
                                              << "Aktualisieren" << int(QAccessible::Button);
    QTest::newRow("error box: its text")
        << "errorBox"
        << "Anmeldung fehlgeschlagen: Der Server hat die Zugangsdaten nicht angenommen."
        << int(QAccessible::AlertMessage);
    QTest::newRow("list row: its title") << "folderRow"
                                         << "Verträge" << int(QAccessible::ListItem);
    QTest::newRow("floating button: its text") << "fab"
                                               << "Hochladen" << int(QAccessible::Button);
    // The indicator has no text of its own, so the row expects an empty name and only its role
    // tells what it is.
    QTest::newRow("progress indicator") << "progress"
                                        << "" << int(QAccessible::ProgressBar);
}

void TestStyle::accessibleNames()
{
    QFETCH(QString, objectName);
    QFETCH(QString, name);
    QFETCH(int, role);
    // The buffer of qPrintable lives until the end of this statement, which is long enough because
    // find() does not keep the pointer.
    QQuickItem *it = find(qPrintable(objectName));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(it);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(int(iface->role()), role);
}

// Collects the texts of the whole window once and checks them in two ways: against the names of
// the glyphs, and against the characters the glyphs are drawn by.
void TestStyle::glyphNamesStaySilent()
{
    QStringList texts;
    collectTexts(QAccessible::queryAccessibleInterface(m_window.get()), texts);
    QVERIFY(texts.contains(QStringLiteral("Aktualisieren"))); // the walk reached the controls
    // contains() on a list compares whole texts, upper and lower case included: a text "lock"
    // fails the test, while "Block" or a sentence with the word in it does not.
    for (const QString &glyph : kGlyphNames)
        QVERIFY2(!texts.contains(glyph), qPrintable(glyph));
    // Nor the icon font's code points the glyphs are drawn by.
    for (const QString &text : texts) {
        // U+E000 to U+F8FF is Unicode's private use area, where ordinary text has no characters.
        const bool glyphs = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.unicode() >= 0xe000 && c.unicode() <= 0xf8ff;
        });
        // Printed as hex, since such a character has no readable form in a log: U+E000 appears as
        // ee8080.
        QVERIFY2(!glyphs, qPrintable(text.toUtf8().toHex()));
    }
}

// Screen readers hear the states the controls draw: disabled (also when it
// changes while shown, with a notification), checked.
void TestStyle::accessibleStatesAsDrawn_data()
{
    // With disableNow the test itself disables the item while it is shown; the last three columns
    // are the states expected at the end.
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<bool>("disableNow");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::newRow("button") << "loginButton" << false << false << false << false;
    QTest::newRow("busy button") << "busyButton" << false << true << false << false;
    QTest::newRow("disabled icon button")
        << "disabledIconButton" << false << true << false << false;
    QTest::newRow("ticked check entry") << "checkEntry" << false << false << true << true;
    QTest::newRow("disabled check entry")
        << "disabledCheckEntry" << false << true << true << false;
    QTest::newRow("chosen radio entry") << "radioEntry" << false << false << true << true;
    QTest::newRow("disabled radio entry")
        << "disabledRadioEntry" << false << true << true << false;
    QTest::newRow("button disabled while shown") << "qrButton" << true << true << false << false;
    QTest::newRow("text field disabled while shown")
        << "serverField" << true << true << false << false;
    QTest::newRow("masked field disabled while shown")
        << "passwordField" << true << true << false << false;
    QTest::newRow("list row disabled while shown")
        << "folderRow" << true << true << false << false;
}

// Reads the states through the accessible interface. For rows with disableNow it also listens for
// the notification that has to go with the change.
void TestStyle::accessibleStatesAsDrawn()
{
    QFETCH(QString, objectName);
    QFETCH(bool, disableNow);
    QFETCH(bool, disabled);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QQuickItem *it = find(qPrintable(objectName));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(it);
    QVERIFY(iface);
    // A row that disables its item must find it enabled, or the state and the notification checked
    // below would prove nothing.
    QVERIFY(!iface->state().disabled || !disableNow);
    // Entries of an earlier row point to items that are gone, and a new item may have been given
    // the same address.
    g_stateChanges.clear();
    // The handler is global and takes the notifications in place of the one before it. It is put
    // back before the next check, because a failing check returns from the function and would
    // leave it installed for later tests.
    const QAccessible::UpdateHandler previous =
        QAccessible::installUpdateHandler(&recordStateChange);
    if (disableNow)
        it->setEnabled(false);
    QAccessible::installUpdateHandler(previous);

    // state() returns a copy, so it has to be read again after the change.
    const QAccessible::State state = QAccessible::queryAccessibleInterface(it)->state();
    QCOMPARE(bool(state.disabled), disabled);
    QCOMPARE(bool(state.checkable), checkable);
    QCOMPARE(bool(state.checked), checked);
    if (disableNow) {
        // Other items may report changes too, so an event counts only if it comes from this item
        // and names the disabled state as changed.
        QVERIFY(std::any_of(g_stateChanges.cbegin(), g_stateChanges.cend(), [&](const auto &c) {
            return c.first == it && c.second.disabled;
        }));
    }
}

// Types a password by keyboard, then gathers every text the accessible interface hands out and
// searches it for parts of the password. The field's own text property must still hold the real
// value.
void TestStyle::maskedFieldNeverExposesItsText()
{
    auto *field = find("passwordField");
    focus(field);
    typeText(m_window.get(), QStringLiteral("geheim123"));
    // Deleting and retyping the last character goes from "geheim123" to "geheim12" and back, so
    // the checks below also hold after a removal.
    QTest::keyClick(m_window.get(), Qt::Key_Backspace);
    typeText(m_window.get(), QStringLiteral("3"));
    QCOMPARE(field->property("text").toString(), QStringLiteral("geheim123"));

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field);
    QVERIFY(iface);
    QVERIFY(iface->state().passwordEdit);
    // Nine bullets (U+2022) for nine characters: the length is told, the characters are not.
    QCOMPARE(iface->text(QAccessible::Value), QString(9, QChar(0x2022)));

    QStringList exposed{iface->text(QAccessible::Name), iface->text(QAccessible::Description)};
    // The value interface is optional and is searched only if there is one. The text interface is
    // required, since screen readers read an editable field through it.
    if (QAccessibleValueInterface *value = iface->valueInterface())
        exposed << value->currentValue().toString();
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 9);
    exposed << text->text(0, text->characterCount());
    // Each kind of boundary may be answered by different code, so all five are asked at every
    // position. With ten offsets and three calls each, that makes 150 texts.
    for (auto boundary :
         {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
          QAccessible::LineBoundary, QAccessible::NoBoundary}) {
        // Runs to 9 inclusive: that is the position after the last character, where the cursor
        // stands after typing.
        for (int offset = 0; offset <= 9; ++offset) {
            int start = 0, end = 0;
            exposed << text->textAtOffset(offset, boundary, &start, &end)
                    << text->textBeforeOffset(offset, boundary, &start, &end)
                    << text->textAfterOffset(offset, boundary, &start, &end);
        }
    }
    for (const QString &s : std::as_const(exposed)) {
        // The single characters matter because a query by character returns one at a time: a
        // leaked "g" would not contain "geheim".
        for (const char *part : {"geheim", "123", "g", "3"})
            QVERIFY2(!s.contains(QLatin1String(part)) || s == QLatin1String("Passwort"),
                     qPrintable(s));
    }
}

// Showing a password again gives back the ordinary text input.
void TestStyle::maskedFieldUnmaskedShowsText()
{
    auto *field = find("passwordField");
    field->setProperty("text", QStringLiteral("geheim123"));
    // The interface is queried anew after each change of masked, so the test does not rely on an
    // earlier pointer remaining valid or on both modes sharing one object.
    QAccessibleInterface *masked = QAccessible::queryAccessibleInterface(field);
    QCOMPARE(masked->text(QAccessible::Value), QString(9, QChar(0x2022)));
    field->setProperty("masked", false);
    QAccessibleInterface *plain = QAccessible::queryAccessibleInterface(field);
    QCOMPARE(plain->text(QAccessible::Value), QStringLiteral("geheim123"));
    // Masking must work a second time too, after the plain text has been given out.
    field->setProperty("masked", true);
    QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Value),
             QString(9, QChar(0x2022)));
}

// Text-change notifications name the changed text; a masked field's go out
// with "•" in its place, other fields' unchanged.
void TestStyle::textNotificationsOfMaskedFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("clearTextPasses");
    // Two fields with three kinds of event make six rows. The type is part of the row name, which
    // keeps the names distinct.
    for (auto [name, clear] : {std::pair{"passwordField", false}, std::pair{"serverField", true}}) {
        for (auto type :
             {QAccessible::TextInserted, QAccessible::TextRemoved, QAccessible::TextUpdated})
            QTest::addRow("%s %d", name, int(type))
                << QString::fromLatin1(name) << int(type) << clear;
    }
}

// Builds the events by hand and gives them straight to maskedNotification(), so nothing is typed
// and nothing is sent to a client.
void TestStyle::textNotificationsOfMaskedFields()
{
    QFETCH(QString, field);
    QFETCH(int, type);
    QFETCH(bool, clearTextPasses);
    QQuickItem *item = find(qPrintable(field));
    const QString secret = QStringLiteral("geheim123");
    std::unique_ptr<QAccessibleEvent> event;
    // Each kind carries the clear text in its own way, and an update carries it twice, as the old
    // and the new text. The position 2 is there to be found again in the replacement of an
    // insertion.
    if (type == QAccessible::TextInserted)
        event = std::make_unique<QAccessibleTextInsertEvent>(item, 2, secret);
    else if (type == QAccessible::TextRemoved)
        event = std::make_unique<QAccessibleTextRemoveEvent>(item, 2, secret);
    else
        event = std::make_unique<QAccessibleTextUpdateEvent>(item, 2, secret, secret);

    const auto replacement = aktenhort::look::maskedNotification(event.get());
    // A null replacement means that the event may go out as it is, which is expected for the
    // ordinary field and ends the test there.
    QCOMPARE(!replacement, clearTextPasses);
    if (clearTextPasses)
        return;
    QCOMPARE(int(replacement->type()), type);
    QCOMPARE(replacement->object(), item);
    // The insert, remove and update events share this base class. The type was compared just
    // before, so each cast below matches the real class.
    auto *change = static_cast<QAccessibleTextCursorEvent *>(replacement.get());
    QStringList texts;
    if (type == QAccessible::TextInserted) {
        QCOMPARE(static_cast<QAccessibleTextInsertEvent *>(change)->changePosition(), 2);
        texts << static_cast<QAccessibleTextInsertEvent *>(change)->textInserted();
    } else if (type == QAccessible::TextRemoved) {
        texts << static_cast<QAccessibleTextRemoveEvent *>(change)->textRemoved();
    } else {
        texts << static_cast<QAccessibleTextUpdateEvent *>(change)->textInserted()
              << static_cast<QAccessibleTextUpdateEvent *>(change)->textRemoved();
    }
    // The replacement is as long as the original, nine characters, so the positions a client works
    // out from it still fit the field.
    for (const QString &text : std::as_const(texts))
        QCOMPARE(text, QString(9, QChar(0x2022)));
}

// Presses Tab once for each expected name and compares the item that has the active focus, so a
// control too many or too few in the chain shows at the first wrong step.
void TestStyle::tabVisitsControlsInOrder()
{
    focus(find("serverField"));
    // Starts with the control after serverField, which already has the focus. The disabled
    // buttons, such as busyButton, do not appear in the chain.
    const QStringList expected = {
        "loginField", "passwordField", "loginButton",      "qrButton",  "deleteButton",
        "textButton", "refreshButton", "deleteTextButton", "folderRow", "rowMenu"};
    for (const QString &name : expected) {
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QCOMPARE(m_window->activeFocusItem()->objectName(), name);
    }
    // One step back from rowMenu shows that the chain also runs in reverse.
    QTest::keyClick(m_window.get(), Qt::Key_Backtab);
    QCOMPARE(m_window->activeFocusItem()->objectName(), QStringLiteral("folderRow"));
}

void TestStyle::buttonActivatesWithKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestStyle::buttonActivatesWithKeys()
{
    QFETCH(int, key);
    focus(find("loginButton"));
    QTest::keyClick(m_window.get(), Qt::Key(key));
    // Exactly one: keyClick sends a press and a release, and a button that acted on both would
    // count 2.
    QCOMPARE(m_window->property("loginClicks").toInt(), 1);
}

void TestStyle::toolTipLeavesWhatThePressOpened_data()
{
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("pointer") << true;
    QTest::newRow("keyboard") << false;
}

// The tooltip would lie over the menu or dialog the button opens: after a
// press it stays away until the pointer or the focus has left and come back.
void TestStyle::toolTipLeavesWhatThePressOpened()
{
    QFETCH(bool, byMouse);
    // The second control only serves as a place to go to, so that pointer or focus really leaves
    // the first.
    QQuickItem *button = find("refreshButton");
    QQuickItem *other = find("deleteTextButton");
    const auto centre = [](QQuickItem *item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    // The same two steps serve both rows: the pointer is moved over the button, or the button is
    // given keyboard focus.
    const auto arrive = [&] {
        if (byMouse)
            QTest::mouseMove(m_window.get(), centre(button));
        else
            focus(button);
    };
    // The tooltip is reached through a child with an item property, as a Loader has. Other
    // children give an invalid value that turns into null, and so does a loader that has not made
    // its item; without a tooltip the answer is false.
    const auto shown = [button] {
        for (QQuickItem *child : button->childItems()) {
            if (QObject *tip = child->property("item").value<QObject *>())
                return tip->property("visible").toBool();
        }
        return false;
    };
    arrive();
    QTRY_VERIFY(shown());
    if (byMouse)
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre(button));
    else
        QTest::keyClick(m_window.get(), Qt::Key_Space);
    // This returns at the first moment the tooltip is hidden. The wait after it is there to catch
    // one that comes back.
    QTRY_VERIFY(!shown());
    // Still pointed at or focused: still away.
    QTest::qWait(50);
    QVERIFY(!shown());
    // Leaving and returning ends the suppression: the second arrive() is the same action as the
    // first and must show the tooltip again.
    if (byMouse)
        QTest::mouseMove(m_window.get(), centre(other));
    else
        focus(other);
    arrive();
    QTRY_VERIFY(shown());
}

void TestStyle::busyButtonIsDisabledAndShowsProgress()
{
    auto *button = find("loginButton");
    // The signal is given by its text form, since a signal declared in QML has no C++ member to
    // point to.
    QSignalSpy clicked(button, SIGNAL(clicked()));
    button->setProperty("busy", true);
    QVERIFY(!button->isEnabled());
    // Searched below this button, because the gallery has another busy button that may have an
    // indicator of the same name.
    auto *indicator = button->findChild<QQuickItem *>(QStringLiteral("busyIndicator"));
    QVERIFY(indicator);
    QVERIFY(indicator->isVisible());
    // The click is sent to the window at the button's place, as a real one would be; a disabled
    // button must not turn it into a clicked signal.
    QTest::mouseClick(
        m_window.get(), Qt::LeftButton, {},
        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    QCOMPARE(clicked.count(), 0);

    // Ending the busy state must undo both effects, or the button would stay unusable after the
    // first use.
    button->setProperty("busy", false);
    QVERIFY(button->isEnabled());
    QVERIFY(!indicator->isVisible());
}

void TestStyle::textFieldFocusAndAccepted()
{
    auto *field = find("loginField");
    // Called by name, as QML code would do it, and not through the helper focus().
    QMetaObject::invokeMethod(field, "forceActiveFocus");
    QVERIFY(field->hasActiveFocus());
    // The input property leads back to the field itself, so code that asks for the input item gets
    // the object that takes the keys.
    QCOMPARE(field->property("input").value<QQuickItem *>(), field);
    QSignalSpy accepted(field, SIGNAL(accepted()));
    typeText(m_window.get(), QStringLiteral("anna"));
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(field->property("text").toString(), QStringLiteral("anna"));
}

void TestStyle::textFieldContextMenu()
{
    auto *field = find("passwordField");
    field->setProperty("text", QStringLiteral("geheim123"));
    // Looks for the menus by class name, as QQuickMenu is a private class of Qt. inherits() also
    // finds types derived from it. The list is built anew at each call, so it shows when a menu
    // has been made.
    const auto menus = [field] {
        QObjectList found;
        for (QObject *child : field->children()) {
            if (child->inherits("QQuickMenu"))
                found << child;
        }
        return found;
    };
    // Made when first opened: a form's first frame neither builds the menus
    // nor asks the clipboard what it holds.
    QVERIFY(menus().isEmpty());
    // Clicks at x = 80 and half the height, a point within the field and not at its edge.
    const auto rightClick = [&] {
        QTest::mouseClick(m_window.get(), Qt::RightButton, {},
                          field->mapToScene(QPointF(80, field->height() / 2)).toPoint());
    };
    rightClick();
    QCOMPARE(menus().size(), 1);
    QObject *popup = menus().first();
    // opened turns true only when the opening transition is over; before that the entries might
    // not be ready to be read.
    QTRY_VERIFY(popup->property("opened").toBool());

    QStringList titles;
    QMap<QString, bool> enabled;
    const int count = popup->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = nullptr;
        // itemAt is called through the meta object for want of a public C++ class. The item stays
        // null if the call fails, which the next check catches.
        QMetaObject::invokeMethod(popup, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        QVERIFY(item);
        titles << item->property("text").toString();
        enabled[titles.last()] = item->isEnabled();
    }
    QCOMPARE(titles, (QStringList{"Cut", "Copy", "Paste", "Select All"}));
    // A masked field's text cannot be copied out of it.
    QVERIFY(!enabled["Cut"]);
    QVERIFY(!enabled["Copy"]);
    // Paste is not checked, because whether it is enabled depends on what the clipboard holds on
    // the machine.
    QVERIFY(enabled["Select All"]);

    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!popup->property("visible").toBool());
    // Closing the menu must give the focus back, so that typing can go on in the field.
    QVERIFY(field->hasActiveFocus());

    // Opened again, it is the same menu.
    rightClick();
    // Comparing with the list of just the first menu shows two things: no second menu was made,
    // and the first was not replaced.
    QCOMPARE(menus(), QObjectList{popup});
    QTRY_VERIFY(popup->property("opened").toBool());
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!popup->property("visible").toBool());
}

// Inside the empty field the label is large; with text it floats, smaller,
// into the gap of the outline, which it must not cross.
void TestStyle::textFieldLabelFitsItsGap()
{
    auto *field = find("loginField");
    auto *label = field->findChild<QQuickItem *>(QStringLiteral("floatingLabel"));
    auto *outline = field->findChild<QQuickItem *>(QStringLiteral("outline"));
    QVERIFY(label && outline);
    // The empty field is the starting point. The gap closes over time, so the test waits for width
    // 0 before it reads the large font size.
    field->setProperty("text", QString());
    QTRY_COMPARE(outline->property("gapWidth").toReal(), 0.0);
    const int inside = label->property("font").value<QFont>().pixelSize();

    field->setProperty("text", QStringLiteral("anna"));
    const qreal gapStart = outline->property("gapStart").toReal();
    // Once the label has moved; the gap opens in the same time.
    QTRY_COMPARE(label->y(), -label->height() / 2);
    // Read only after the label has come to rest at minus half its height, which centres it on the
    // field's upper edge: a label 16 high rests at y = -8. Earlier the gap would still be opening.
    const qreal gapEnd = gapStart + outline->property("gapWidth").toReal();
    // Uses the width of the drawn text, since the label item itself may be wider than its text.
    const qreal labelEnd = label->x() + label->property("contentWidth").toReal();
    QVERIFY(label->property("font").value<QFont>().pixelSize() < inside);
    QVERIFY2(label->x() >= gapStart && labelEnd <= gapEnd,
             qPrintable(QStringLiteral("label %1..%2, gap %3..%4")
                            .arg(label->x())
                            .arg(labelEnd)
                            .arg(gapStart)
                            .arg(gapEnd)));
}

void TestStyle::iconTextDrawsTheNamedGlyph_data()
{
    // Every glyph of the gallery gets its own row, so a failure names the icon.
    QTest::addColumn<QString>("name");
    for (const QString &glyph : kGlyphNames)
        QTest::newRow(qPrintable(glyph)) << glyph;
    // The ends of the font's list, which the look-up must reach as well.
    QTest::newRow("first") << "10k";
    QTest::newRow("last") << "zoom_out_map";
}

// An icon drawn by its code point shows the glyph that its name, as the
// font's ligature, shows.
void TestStyle::iconTextDrawsTheNamedGlyph()
{
    QFETCH(QString, name);
    // The look-up turns a name into a single character of the private use area, which is what
    // accessibleText checks elsewhere look for.
    const QString text = aktenhort::look::iconText(name);
    QCOMPARE(text.size(), 1);
    QVERIFY(text.at(0).unicode() >= 0xe000 && text.at(0).unicode() <= 0xf8ff);
    QFont font(aktenhort::look::iconFontFamily());
    font.setPixelSize(24);
    // Lays the text out as one line and returns the glyph numbers after shaping, when ligatures
    // have been applied. glyphRuns() has nothing to give before the layout has a line and has been
    // ended.
    const auto glyphsOf = [&](const QString &drawn) {
        QTextLayout layout(drawn, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QList<quint32> glyphs;
        for (const QGlyphRun &run : layout.glyphRuns())
            glyphs += run.glyphIndexes();
        return glyphs;
    };
    // The name "lock" has four letters but gives one glyph if the font joins them. More than one
    // would mean that single letters were drawn, and the comparison with the code point would say
    // nothing.
    const QList<quint32> byName = glyphsOf(name);
    QCOMPARE(byName.size(), 1); // the ligature
    QCOMPARE(glyphsOf(text), byName);
}

void TestStyle::iconTextOfOtherNames_data()
{
    QTest::addColumn<QString>("name");
    // The rows probe the edges of a look-up by name: nothing at all, a name cut short ("loc"), one
    // with a letter too many ("lockk"), a change of case, and "zzz", which sorts after the last
    // name "zoom_out_map". None may be taken for a neighbour.
    QTest::newRow("empty") << "";
    QTest::newRow("unknown") << "no_such_icon";
    QTest::newRow("a prefix of a name") << "loc";
    QTest::newRow("longer than a name") << "lockk";
    QTest::newRow("upper case") << "LOCK";
    QTest::newRow("beyond ASCII") << "schlo\u00df";
    QTest::newRow("after the last") << "zzz";
}

// A name the font does not list is drawn as it is (a ligature, or text).
void TestStyle::iconTextOfOtherNames()
{
    QFETCH(QString, name);
    QCOMPARE(aktenhort::look::iconText(name), name);
}

void TestStyle::embeddedFontsAreDrawn_data()
{
    // Bold has a row of its own, because a weight can be served by a different font file than the
    // normal one.
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("weight");
    QTest::newRow("text") << aktenhort::look::textFontFamily() << int(QFont::Normal);
    QTest::newRow("bold text") << aktenhort::look::textFontFamily() << int(QFont::Bold);
    QTest::newRow("icons") << aktenhort::look::iconFontFamily() << int(QFont::Normal);
}

// The fonts the product embeds are the ones drawn, also where the system has
// fonts of the same families (the build machine has both): a system copy may
// be another version, or one that has to be unpacked first.
void TestStyle::embeddedFontsAreDrawn()
{
    QFETCH(QString, family);
    QFETCH(int, weight);
    QFont font(family);
    font.setWeight(QFont::Weight(weight));
    // Asks Qt's private font classes which engine was really chosen. The public QFont only repeats
    // the family that was asked for.
    QFontEngine *engine = QFontPrivate::get(font)->engineForScript(QChar::Script_Latin);
    QVERIFY(engine);
    // A multi engine is a list of fonts to fall back on; entry 0 is the main one, and only that
    // one belongs to the requested family.
    if (engine->type() == QFontEngine::Multi)
        engine = static_cast<QFontEngineMulti *>(engine)->engine(0);
    // The file name shows where the face was loaded from. An embedded font has a resource path
    // that begins with a colon, while a font of the system would show a path in the file system.
    const QByteArray file = engine->faceId().filename;
    QVERIFY2(file.startsWith(":/fonts/"), file.constData());
}

void TestStyle::dialogCancels_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("click beside the dialog") << "outside";
    QTest::newRow("Abbrechen") << "button";
}

// All three ways must end alike: one cancelled signal, no confirmed signal and a hidden dialog.
// Both signals are watched from before the dialog opens, so a stray one is counted too.
void TestStyle::dialogCancels()
{
    QFETCH(QString, how);
    QObject *dialog = findObject("dialog");
    QSignalSpy cancelled(dialog, SIGNAL(cancelled()));
    QSignalSpy confirmed(dialog, SIGNAL(confirmed()));
    QMetaObject::invokeMethod(dialog, "open");
    QTRY_VERIFY(dialog->property("opened").toBool());
    if (how == "escape") {
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
    } else if (how == "outside") {
        // A point close to the window's upper left corner, beside the dialog.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(5, 5));
    } else {
        auto *cancel = find("cancelButton");
        QCOMPARE(cancel->property("text").toString(), QStringLiteral("Abbrechen"));
        QTest::mouseClick(
            m_window.get(), Qt::LeftButton, {},
            cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2)).toPoint());
    }
    // Waits because closing takes time. Once the count is 1, the checks after it do not wait: the
    // dialog has to be hidden by the time it reports.
    QTRY_COMPARE(cancelled.count(), 1);
    QCOMPARE(confirmed.count(), 0);
    QVERIFY(!dialog->property("visible").toBool());
}

void TestStyle::dialogConfirms()
{
    QObject *dialog = findObject("dialog");
    QSignalSpy cancelled(dialog, SIGNAL(cancelled()));
    QSignalSpy confirmed(dialog, SIGNAL(confirmed()));
    QMetaObject::invokeMethod(dialog, "open");
    QTRY_VERIFY(dialog->property("opened").toBool());
    auto *confirm = find("confirmButton");
    QCOMPARE(confirm->property("text").toString(), QStringLiteral("Löschen"));
    // The button that deletes something must carry the mark that sets it apart from an ordinary
    // confirmation.
    QVERIFY(confirm->property("destructive").toBool());
    QTest::mouseClick(
        m_window.get(), Qt::LeftButton, {},
        confirm->mapToScene(QPointF(confirm->width() / 2, confirm->height() / 2)).toPoint());
    QTRY_COMPARE(confirmed.count(), 1);
    QCOMPARE(cancelled.count(), 0);
}

// Return in a field inside the dialog must neither confirm nor cancel it, or half-finished input
// would be sent off.
void TestStyle::dialogStaysOpenOnEnterInField()
{
    QObject *dialog = findObject("dialog");
    QSignalSpy cancelled(dialog, SIGNAL(cancelled()));
    QSignalSpy confirmed(dialog, SIGNAL(confirmed()));
    QMetaObject::invokeMethod(dialog, "open");
    QTRY_VERIFY(dialog->property("opened").toBool());
    auto *field = find("dialogField");
    focus(field);
    typeText(m_window.get(), QStringLiteral("Neu"));
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    // There is no event to wait for when nothing should happen, so the test gives a wrong close 50
    // ms to show itself.
    QTest::qWait(50);
    QVERIFY(dialog->property("visible").toBool());
    // Counts are never negative, so a sum of 0 means that neither signal came.
    QCOMPARE(cancelled.count() + confirmed.count(), 0);
}

void TestStyle::snackbarReplacesAndHides()
{
    QObject *snackbar = findObject("snackbar");
    // The argument is wrapped in a QVariant, the type that a QML function without type annotations
    // takes; a call with a plain QString would not match it.
    QMetaObject::invokeMethod(snackbar, "show",
                              Q_ARG(QVariant, QStringLiteral("Neuer Code gesendet.")));
    QTRY_VERIFY(snackbar->property("opened").toBool());
    // The second message comes while the first is still shown. It must take its place at once,
    // without a queue, so the text is compared without waiting.
    QMetaObject::invokeMethod(snackbar, "show", Q_ARG(QVariant, QStringLiteral("Fehler: offline")));
    QCOMPARE(snackbar->property("text").toString(), QStringLiteral("Fehler: offline"));
    QVERIFY(snackbar->property("visible").toBool());

    auto *content = qvariant_cast<QQuickItem *>(snackbar->property("contentItem"));
    // The middle of the lower edge of the content, in window coordinates.
    const QPointF bottomCentre =
        content->mapToScene(QPointF(content->width() / 2, content->height()));
    // One pixel is allowed for rounding, as half of an odd width is not whole. The lower edge must
    // lie within the last 40 pixels of the window.
    QVERIFY(qAbs(bottomCentre.x() - m_window->width() / 2.0) <= 1);
    QVERIFY(bottomCentre.y() > m_window->height() - 40);

    // QTRY_VERIFY gives up after 5 seconds by default; the message stays a while before it hides,
    // so this allows 10.
    QTRY_VERIFY_WITH_TIMEOUT(!snackbar->property("visible").toBool(), 10000);
}

// Opens the sheet and returns its popup item, the one with the outer size and the accessible role,
// or null if it does not open in time. Callers must check the result.
QQuickItem *TestStyle::openSheet()
{
    QObject *sheet = findObject("sheet");
    QMetaObject::invokeMethod(sheet, "open");
    // opened alone is not enough: shown has to reach 1.0 as well, so that the sheet has stopped
    // moving and positions or clicks worked out from it are right.
    if (!QTest::qWaitFor([&] {
            return sheet->property("opened").toBool() && sheet->property("shown").toReal() == 1.0;
        }))
        return nullptr;
    // The popup's own item: the parent of its content.
    return qvariant_cast<QQuickItem *>(sheet->property("contentItem"))->parentItem();
}

// Walks up the visual parents. The ancestor counts as inside itself, and a null item, as when
// nothing has the focus, gives false.
static bool isInside(QQuickItem *item, QQuickItem *ancestor)
{
    for (; item; item = item->parentItem()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

void TestStyle::sheetOpensWithFocusInside_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::newRow("wide window: 640 px, centred") << 1180;
    QTest::newRow("narrow window: full width") << 360;
}

void TestStyle::sheetOpensWithFocusInside()
{
    QFETCH(int, windowWidth);
    m_window->resize(windowWidth, 760);
    // The platform may carry out a resize later, and the sheet's place is worked out from the new
    // width.
    QTRY_COMPARE(m_window->width(), windowWidth);
    QQuickItem *sheet = openSheet();
    QVERIFY(sheet);
    // The width is capped at 640. A window of 1180 gives a sheet of 640 at x = (1180 - 640) / 2 =
    // 270; a window of 360 gives 360 at x = 0.
    const int width = qMin(windowWidth, 640);
    QCOMPARE(sheet->width(), qreal(width));
    QCOMPARE(sheet->x(), qreal((windowWidth - width) / 2));
    // The drag handle and two entries of 72 px.
    QCOMPARE(sheet->height(), qreal(48 + 2 * 72 + 16));
    // The sheet stands on the lower edge of the window: with its height of 48 + 144 + 16 = 208 it
    // begins at y = 552.
    QCOMPARE(sheet->y() + sheet->height(), qreal(760));

    QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(sheet);
    QVERIFY(dialog);
    QCOMPARE(dialog->role(), QAccessible::Dialog);
    QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Hochladen"));
    QAccessibleInterface *entry = QAccessible::queryAccessibleInterface(find("archiveEntry"));
    QCOMPARE(entry->role(), QAccessible::Button);
    QCOMPARE(entry->text(QAccessible::Name),
             QStringLiteral("Archiv importieren, ZIP, TAR.GZ, TGZ oder RAR entpacken"));

    // Which item has the focus first is left open; it only has to be within the sheet, so that the
    // keys do not reach the page behind.
    QVERIFY(isInside(m_window->activeFocusItem(), sheet));
    // Tab stays inside the sheet and goes round its entries.
    for (const char *name : {"filesEntry", "archiveEntry", "filesEntry"}) {
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QCOMPARE(m_window->activeFocusItem()->objectName(), QString::fromLatin1(name));
    }
    // From filesEntry, where the third Tab came round to, going back must wrap to the last entry.
    QTest::keyClick(m_window.get(), Qt::Key_Backtab);
    QCOMPARE(m_window->activeFocusItem()->objectName(), QStringLiteral("archiveEntry"));
}

void TestStyle::sheetCancels_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("dragBy");
    // The time between mouse moves of 5 pixels, which sets the speed: 25 ms gives about 200 pixels
    // a second, 2 ms about 2500. Two rows drag by the same 30 pixels, and only the fast one closes
    // the sheet.
    QTest::addColumn<int>("msPer5px");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Escape") << "escape" << 0 << 0 << true;
    QTest::newRow("click on the scrim") << "scrim" << 0 << 0 << true;
    QTest::newRow("dragged down") << "drag" << 120 << 25 << true;
    QTest::newRow("pulled a little: springs back") << "drag" << 30 << 25 << false;
    QTest::newRow("flicked down") << "drag" << 30 << 2 << true;
    QTest::newRow("handle pressed by a screen reader") << "handle" << 0 << 0 << true;
}

// Each way acts on the open sheet. If the row closes it, the gallery must report "dismissed"; if
// not, the sheet must return to its place and report nothing.
void TestStyle::sheetCancels()
{
    QFETCH(QString, how);
    QFETCH(int, dragBy);
    QFETCH(int, msPer5px);
    QFETCH(bool, closes);
    QObject *sheet = findObject("sheet");
    QVERIFY(openSheet());
    auto *handle = find("dragHandle");
    if (how == "escape") {
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
    } else if (how == "scrim") {
        // A point near the top of the window, above the sheet and so on the scrim.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(20, 20));
    } else if (how == "drag") {
        const QPoint start =
            handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, start);
        // Moves in small steps, as a hand does, so that the sheet sees a distance growing over
        // time: 24 moves for 120 pixels, 6 for 30. One jump would give it no speed to judge.
        for (int dy = 5; dy <= dragBy; dy += 5)
            QTest::mouseMove(m_window.get(), start + QPoint(0, dy), msPer5px);
        // Let go at the last position after the same delay, so the speed does not change at the
        // end.
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, start + QPoint(0, dragBy),
                            msPer5px);
    } else {
        // Presses the handle through its accessible action, with no mouse event, the way a screen
        // reader does.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(handle);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Dismiss"));
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    if (closes) {
        QTRY_COMPARE(m_window->property("sheetResult").toString(), QStringLiteral("dismissed"));
        QVERIFY(!sheet->property("visible").toBool());
    } else {
        // Waits until the sheet has sprung back. Only then do an open sheet and an empty result
        // show that the short drag was not taken for a dismissal.
        QTRY_COMPARE(sheet->property("dragOffset").toReal(), 0.0);
        QVERIFY(sheet->property("opened").toBool());
        QCOMPARE(m_window->property("sheetResult").toString(), QString());
    }
}

void TestStyle::sheetChooses_data()
{
    QTest::addColumn<QString>("entry");
    // No real key has the value 0 in these rows, so it can stand for the mouse.
    QTest::addColumn<int>("key"); // 0: a click
    QTest::addColumn<QString>("result");
    QTest::newRow("click") << "filesEntry" << 0 << "files";
    QTest::newRow("Return") << "archiveEntry" << int(Qt::Key_Return) << "archive";
    QTest::newRow("Space") << "filesEntry" << int(Qt::Key_Space) << "files";
}

void TestStyle::sheetChooses()
{
    QFETCH(QString, entry);
    QFETCH(int, key);
    QFETCH(QString, result);
    QObject *sheet = findObject("sheet");
    QVERIFY(openSheet());
    if (key == 0) {
        clickAt(find(qPrintable(entry)));
    } else {
        // Moves the focus until the wanted entry has it. This ends because Tab goes round the
        // entries of the sheet, so a row must name one of them.
        while (m_window->activeFocusItem()->objectName() != entry)
            QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QTest::keyClick(m_window.get(), Qt::Key(key));
    }
    // The result and the hiding are waited for one after the other, since the sheet may still be
    // closing when its choice is known.
    QTRY_COMPARE(m_window->property("sheetResult").toString(), result);
    QTRY_VERIFY(!sheet->property("visible").toBool());
}

// Goes the user's way, through the about dialog and its button, and returns the content item of
// the licences popup, or null if one of the two does not open in time. The about dialog stays open
// underneath.
QQuickItem *TestStyle::openLicenses()
{
    QObject *about = findObject("about");
    QMetaObject::invokeMethod(about, "open");
    if (!QTest::qWaitFor([&] { return about->property("opened").toBool(); }))
        return nullptr;
    // Clicked only once the dialog is fully open, when the button stands where the click will go.
    clickAt(find("viewLicensesButton"));
    QObject *popup = findObject("licensesPopup");
    if (!QTest::qWaitFor([&] { return popup->property("opened").toBool(); }))
        return nullptr;
    return qvariant_cast<QQuickItem *>(popup->property("contentItem"));
}

void TestStyle::aboutDialogShowsTheApplication()
{
    QObject *about = findObject("about");
    QSignalSpy cancelled(about, SIGNAL(cancelled()));
    // Opened with the gallery's own button and not by a direct call, so that this way in is tested
    // too.
    clickAt(find("aboutButton"));
    QTRY_VERIFY(about->property("opened").toBool());
    QCOMPARE(find("aboutName")->property("text").toString(), QStringLiteral("Aktenhort"));
    QCOMPARE(find("aboutVersion")->property("text").toString(), QStringLiteral("Version 0.1.0"));
    QCOMPARE(
        find("aboutBody")->property("text").toString(),
        QStringLiteral("Offline-Client für den Quendix-Aktenhort (quendix.example/aktenhort)."));
    // The parent of the content is the popup's own item, which carries the role and the name of
    // the dialog.
    auto *popupItem = qvariant_cast<QQuickItem *>(about->property("contentItem"))->parentItem();
    QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(popupItem);
    QCOMPARE(dialog->role(), QAccessible::Dialog);
    QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Aktenhort"));

    // The toolkit's actions, in its own language.
    auto *licenses = find("viewLicensesButton");
    // The other dialog has a button of this name as well, as dialogCancels() uses it, so the
    // search starts from the about dialog and not from the window.
    auto *close = about->findChild<QQuickItem *>(QStringLiteral("cancelButton"));
    QVERIFY(close);
    QCOMPARE(licenses->property("text").toString(), QStringLiteral("View licenses"));
    QCOMPARE(close->property("text").toString(), QStringLiteral("Close"));
    // Compares the left edges in the window: the licences button stands to the left of the closing
    // one.
    QVERIFY(licenses->mapToScene({}).x() < close->mapToScene({}).x());
    clickAt(close);
    // Closing counts as cancelling, because this dialog has nothing to confirm.
    QTRY_COMPARE(cancelled.count(), 1);
    QVERIFY(!about->property("visible").toBool());
}

void TestStyle::licensesPageGoesBackAndCloses_data()
{
    // The rows come from a shared helper; goBack() gets the chosen row in how and carries it out.
    aktenhort::test::addWaysBack();
}

// The same way back is taken twice: first from a licence text to the list, then from the list to
// the about dialog. A step that closed everything at once would fail at the first comparison.
void TestStyle::licensesPageGoesBackAndCloses()
{
    QFETCH(QString, how);
    QQuickItem *page = openLicenses();
    QVERIFY(page);
    QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(page->parentItem());
    QCOMPARE(dialog->role(), QAccessible::Dialog);
    QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Licenses"));
    auto *list = find("licensesList");
    auto *title = find("licensesTitle");
    QCOMPARE(title->property("text").toString(), QStringLiteral("Licenses"));
    // The same nine entries that licenseTexts() expects of the model; the two numbers have to
    // change together.
    QCOMPARE(list->property("count").toInt(), 9);

    clickAt(find("license:Qt"));
    QTRY_COMPARE(title->property("text").toString(), QStringLiteral("Qt"));
    QVERIFY(find("licenseText")->isVisible());
    QVERIFY(!list->isVisible());

    // The button is looked up at each call, so nothing is kept from one page to the next.
    const auto back = [&] {
        aktenhort::test::goBack(m_window.get(), how, find("licensesBackButton"), QPoint(300, 300));
    };
    back();
    QTRY_COMPARE(title->property("text").toString(), QStringLiteral("Licenses"));
    QVERIFY(list->isVisible());

    back();
    QObject *popup = findObject("licensesPopup");
    QTRY_VERIFY(!popup->property("visible").toBool());
    QObject *about = findObject("about");
    // Only the upper popup may close; the dialog under it must still be open.
    QVERIFY(about->property("opened").toBool());
    // Back in the dialog, Escape closes it.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!about->property("visible").toBool());
}

void TestStyle::licenseTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("license");
    // Passages that must all occur in the text, enough to tell that the right licence and its
    // holder are there. An entry under two licences lists the headings of both.
    QTest::addColumn<QStringList>("contains");
    QTest::newRow("Qt") << "Qt"
                        << "LGPL-3 or GPL-2"
                        << QStringList{"The Qt Company", "GNU LESSER GENERAL PUBLIC LICENSE",
                                       "GNU GENERAL PUBLIC LICENSE"};
    QTest::newRow("QCoro") << "QCoro"
                           << "MIT" << QStringList{"Daniel Vrátil", "Permission is hereby granted"};
    QTest::newRow("libcurl") << "libcurl"
                             << "curl" << QStringList{"Daniel Stenberg"};
    QTest::newRow("nlohmann::json")
        << "nlohmann::json"
        << "MIT" << QStringList{"Niels Lohmann", "Permission is hereby granted"};
    QTest::newRow("QtKeychain") << "QtKeychain"
                                << "BSD-2-Clause"
                                << QStringList{"Frank Osterfeld", "Redistribution and use"};
    QTest::newRow("SQLite") << "SQLite"
                            << "Public Domain" << QStringList{"D. Richard Hipp", "public domain"};
    QTest::newRow("Material Icons") << "Material Icons"
                                    << "Apache-2.0" << QStringList{"Apache License"};
    QTest::newRow("Roboto") << "Roboto"
                            << "Apache-2.0" << QStringList{"Google", "Apache License"};
    QTest::newRow("ZXing-C++") << "ZXing-C++"
                               << "Apache-2.0" << QStringList{"ZXing authors", "Apache License"};
}

// Works on the model alone. The nine data rows match the nine entries expected of it, so an entry
// added to the model fails the count until this test is extended.
void TestStyle::licenseTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, license);
    QFETCH(QStringList, contains);
    aktenhort::look::LicenseListModel model;
    // Checks in the background that the model keeps the rules of Qt's item models and reports a
    // breach as a test failure. Declared after the model, so it is gone before the model is.
    QAbstractItemModelTester tester(&model);
    QCOMPARE(model.rowCount(), 9);
    // Finds the entry by its name, the default display role. The row ends up equal to rowCount()
    // if there is none, which the check after the loop catches.
    int row = 0;
    while (row < model.rowCount() && model.index(row).data().toString() != name)
        ++row;
    QVERIFY(row < model.rowCount());
    QCOMPARE(model.index(row).data(aktenhort::look::LicenseListModel::LicenseRole).toString(),
             license);
    const QString text = model.text(row);
    for (const QString &part : contains)
        QVERIFY2(text.contains(part), qPrintable(part));
    // The text cut into pieces for the view. The breaks between them may be lost, so the joined
    // length is not compared exactly but must be more than half: 1000 characters need at least 501
    // in the pieces.
    const QStringList paragraphs = model.paragraphs(row);
    QVERIFY(paragraphs.size() > 1);
    QVERIFY(paragraphs.join(QString()).size() > text.size() / 2);
    // The row just past the last one gives an empty text.
    QCOMPARE(model.text(model.rowCount()), QString());
}

// With AKTENHORT_SCREENSHOT_DIR set, saves the gallery and the open dialog
// as pictures, to look at.
void TestStyle::screenshot()
{
    // An unset variable and an empty one count the same, and the test is then reported as skipped.
    const QString dir = qEnvironmentVariable("AKTENHORT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("AKTENHORT_SCREENSHOT_DIR not set");
    QDir().mkpath(dir);
    // Fills in the form by keyboard alone, relying on the order of tabVisitsControlsInOrder():
    // from serverField to loginField, passwordField and then loginButton.
    focus(find("serverField"));
    QTest::keyClick(m_window.get(), Qt::Key_Tab);
    typeText(m_window.get(), QStringLiteral("anna@example.org"));
    QTest::keyClick(m_window.get(), Qt::Key_Tab);
    typeText(m_window.get(), QStringLiteral("geheim123"));
    QTest::keyClick(m_window.get(), Qt::Key_Tab);
    // Fixed waits are enough here: they let the movements finish before the picture is taken, and
    // no result depends on them.
    QTest::qWait(400);
    QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/gallery.png")));

    // The snackbar and the dialog are opened together, so that one picture shows both.
    QMetaObject::invokeMethod(findObject("snackbar"), "show",
                              Q_ARG(QVariant, QStringLiteral("Neuer Code gesendet.")));
    QMetaObject::invokeMethod(findObject("dialog"), "open");
    QTest::qWait(400);
    QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/dialog.png")));
    QMetaObject::invokeMethod(findObject("dialog"), "close");
    QTest::qWait(300);

    // The sheet, the about dialog and the licences page, wide and narrow.
    for (const int width : {1280, 360}) {
        m_window->resize(width, 760);
        QTest::qWait(100);
        // Keeps the pictures of the two widths apart, as in sheet-1280.png and sheet-360.png.
        const QString suffix = QStringLiteral("-%1.png").arg(width);
        QVERIFY(openSheet());
        // Moves the focus by keyboard, so that the picture also shows how a focused entry is
        // drawn.
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QTest::qWait(300);
        QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/sheet") + suffix));
        QMetaObject::invokeMethod(findObject("sheet"), "close");
        QTest::qWait(300);

        QObject *about = findObject("about");
        QMetaObject::invokeMethod(about, "open");
        QTest::qWait(400);
        QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/about") + suffix));
        clickAt(find("viewLicensesButton"));
        QTest::qWait(400);
        QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/licenses") + suffix));
        clickAt(find("license:Qt"));
        QTest::qWait(400);
        QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/license-qt") + suffix));
        // One Escape for each level: the licence text, the list of licences and the about dialog.
        // The pause between them lets one level close before the next key, and the check after the
        // loop makes sure that the next width starts with no dialog open.
        for (int level = 0; level < 3; ++level) {
            QTest::keyClick(m_window.get(), Qt::Key_Escape);
            QTest::qWait(300);
        }
        QTRY_VERIFY(!about->property("visible").toBool());
    }
}

// Supplies main(), which creates the application object and runs the slots. The moc output is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestStyle)
#include "test_style.moc"
