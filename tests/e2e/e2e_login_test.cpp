// The real application against the demo server: the sign-in screens driven
// by mouse and keyboard (password, e-mail code, authenticator code, QR text)
// and the sign-out, with the session kept in the real keyring.
#include "api_test_util.h"
#include "view_support.h"
#include "app/aktenhort_app.h"
#include "crypto.h"
#include "demo_server_process.h"
#include "api/api_client.h"
#include "storage/local_store.h"
#include "screens/documents/documents_screen.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <ctime>
#include <memory>

Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort;
using namespace aktenhort::test;
using demotest::DemoServerProcess;

class E2eLoginTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void passwordSignInAndSignOut();
    void secondFactorByEmail();
    void secondFactorByAuthenticator();
    void qrSignIn();

private:
    QQuickWindow *window() const { return m_app->window(); }
    // The screen on top of the navigation (or the one the start-up gate shows).
    QQuickItem *screen() const;
    bool waitForScreen(const QString &name, int timeoutMs = 20000);
    // A control of the current screen (or of an open dialog), or null.
    QObject *object(const QString &name) const;
    QQuickItem *control(const QString &name) const;
    // What is on screen, for failure messages.
    QString describe() const;
    QString textOf(const QString &name) const;
    // Clicks a control that is shown and enabled.
    void press(const QString &name);
    // Replaces a field's text the way a user does: focus, select all, type.
    void typeInto(const QString &field, const QString &text);
    void enterCredentials(const QString &login, const QString &password);
    // The session's token, read from the documents screen.
    std::string signedInToken() const;

    DemoServerProcess m_server;
    std::unique_ptr<AktenhortApp> m_app;
};

void E2eLoginTest::initTestCase()
{
    QVERIFY(m_server.start());
}

void E2eLoginTest::cleanupTestCase()
{
    QCOMPARE(m_server.stop(), 0);
}

void E2eLoginTest::init()
{
    // Every case starts signed out, as after a fresh installation.
    QVERIFY(!finish(LocalStore().clearSession()).error);
    m_app = std::make_unique<AktenhortApp>();
    QVERIFY(m_app->start());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QVERIFY2(waitForScreen("loginScreen"), qPrintable(describe()));
}

void E2eLoginTest::cleanup()
{
    m_app.reset();
}

QQuickItem *E2eLoginTest::screen() const
{
    auto *navigation = findItem(window(), "navigation");
    auto *item = navigation ? navigation->property("currentItem").value<QQuickItem *>() : nullptr;
    // At start the gate embeds the first screen.
    if (item && item->objectName() == QStringLiteral("startupGate")) {
        QObject *content = findByName(item, QStringLiteral("startupContent"));
        item = content ? content->property("item").value<QQuickItem *>() : nullptr;
    }
    return item;
}

bool E2eLoginTest::waitForScreen(const QString &name, int timeoutMs)
{
    // Also waits for the navigation's transition: until it ends the screen
    // that leaves still lies over the new one; and for the screen to be
    // drawn: at start the documents screen shows once its listing is in.
    return QTest::qWaitFor(
        [&] {
            auto *navigation = findItem(window(), "navigation");
            return screen() && screen()->objectName() == name && screen()->isVisible() &&
                   navigation && !navigation->property("busy").toBool();
        },
        timeoutMs);
}

QObject *E2eLoginTest::object(const QString &name) const
{
    if (QObject *found = findByName(screen(), name))
        return found;
    return findByName(window()->contentItem(), name); // popups hang on the window's overlay
}

QQuickItem *E2eLoginTest::control(const QString &name) const
{
    return qobject_cast<QQuickItem *>(object(name));
}

QString E2eLoginTest::textOf(const QString &name) const
{
    QObject *found = object(name);
    return found ? found->property("text").toString() : QString();
}

QString E2eLoginTest::describe() const
{
    return QStringLiteral("screen %1, error box: %2")
        .arg(screen() ? screen()->objectName() : QStringLiteral("none"),
             shown(control("errorBox")) ? textOf("errorBox") : QStringLiteral("hidden"));
}

void E2eLoginTest::press(const QString &name)
{
    QQuickItem *item = control(name);
    QVERIFY2(shown(item) && item->isEnabled(), qPrintable(name));
    click(item);
}

void E2eLoginTest::typeInto(const QString &field, const QString &text)
{
    QQuickItem *item = control(field);
    QVERIFY2(shown(item), qPrintable(field));
    click(item);
    QTRY_VERIFY(item->hasActiveFocus());
    QMetaObject::invokeMethod(item, "selectAll");
    typeText(window(), text);
    QTRY_COMPARE(item->property("text").toString(), text);
}

void E2eLoginTest::enterCredentials(const QString &login, const QString &password)
{
    typeInto("serverField", m_server.baseUrl());
    typeInto("loginField", login);
    typeInto("passwordField", password);
}

std::string E2eLoginTest::signedInToken() const
{
    const auto *state = screen()->property("screenState").value<DocumentsScreenState *>();
    if (!state || !state->session())
        return {};
    return state->session()->api()->token().value_or(QString()).toStdString();
}

void E2eLoginTest::passwordSignInAndSignOut()
{
    enterCredentials("anna", "falsch");
    QTest::keyClick(window(), Qt::Key_Return); // Enter in the password field
    QTRY_VERIFY_WITH_TIMEOUT(shown(control("errorBox")), 20000);
    QCOMPARE(textOf("errorBox"), QStringLiteral("E-Mail/Benutzername oder Passwort ist falsch."));

    typeInto("passwordField", "demo1234");
    press("loginButton");
    QVERIFY2(waitForScreen("documentsScreen"), qPrintable(describe()));
    QVERIFY(m_server.waitForLine("Angemeldet: Anna Schmidt \\(Windows-Client\\)").hasMatch());
    const std::string token = signedInToken();
    QCOMPARE(m_server.get("/mobile/dokumente?limit=200&offset=0", token).status, 200);

    // A restart goes straight to the documents: the sign-in was stored.
    m_app = std::make_unique<AktenhortApp>();
    QVERIFY(m_app->start());
    QVERIFY2(waitForScreen("documentsScreen"), qPrintable(describe()));
    QCOMPARE(signedInToken(), token);

    press("logoutButton");
    QVERIFY2(waitForScreen("loginScreen"), qPrintable(describe()));
    QTRY_COMPARE(m_server.get("/mobile/dokumente?limit=200&offset=0", token).status, 401);
}

void E2eLoginTest::secondFactorByEmail()
{
    const int from = m_server.mark();
    enterCredentials("lena.fischer@lindenhof.example", "demo1234");
    press("loginButton");
    QTRY_VERIFY_WITH_TIMEOUT(shown(control("twoFactorStep")), 20000);
    QCOMPARE(textOf("instruction"),
             QStringLiteral("Gib den Code ein, der dir per E-Mail geschickt wurde."));
    QVERIFY(m_server.waitForLine("E-Mail an lena\\.fischer@lindenhof\\.example").hasMatch());

    typeInto("codeField", "000000");
    press("verifyButton");
    QTRY_VERIFY_WITH_TIMEOUT(shown(control("errorBox")), 20000);
    QCOMPARE(textOf("errorBox"), QStringLiteral("Der Code ist falsch oder abgelaufen."));

    const int beforeResend = m_server.mark();
    press("resendButton");
    QTRY_COMPARE_WITH_TIMEOUT(textOf("snackbar"), QStringLiteral("Neuer Code gesendet."), 20000);
    const auto mail = m_server.waitForLine(
        "E-Mail an lena\\.fischer@lindenhof\\.example: Dein Anmeldecode lautet (\\d{6})",
        beforeResend);
    QVERIFY(mail.hasMatch());
    QVERIFY(from < beforeResend);

    typeInto("codeField", mail.captured(1));
    QTest::keyClick(window(), Qt::Key_Return);
    QVERIFY2(waitForScreen("documentsScreen"), qPrintable(describe()));
    QVERIFY(m_server.waitForLine("Angemeldet: Lena Fischer \\(Windows-Client\\)").hasMatch());
    press("logoutButton");
    QVERIFY2(waitForScreen("loginScreen"), qPrintable(describe()));
}

void E2eLoginTest::secondFactorByAuthenticator()
{
    const auto secret = m_server.waitForLine("Authenticator \\(markus\\): Secret ([A-Z2-7]+)");
    QVERIFY(secret.hasMatch());
    enterCredentials("markus", "demo1234");
    press("loginButton");
    QTRY_VERIFY_WITH_TIMEOUT(shown(control("twoFactorStep")), 20000);
    QCOMPARE(textOf("instruction"),
             QStringLiteral("Gib den 6-stelligen Code aus deiner Authenticator-App ein."));
    QVERIFY(!shown(control("resendButton")));

    // The code an authenticator app shows now (RFC 6238).
    const auto key = demo::crypto::base32Decode(secret.captured(1).toStdString());
    QVERIFY(key.has_value());
    typeInto("codeField", QString::fromStdString(demo::crypto::hotp(
                              *key, demo::crypto::totpStep(std::time(nullptr)))));
    press("verifyButton");
    QVERIFY2(waitForScreen("documentsScreen"), qPrintable(describe()));
    QVERIFY(m_server.waitForLine("Angemeldet: Markus Becker \\(Windows-Client\\)").hasMatch());
    press("logoutButton");
    QVERIFY2(waitForScreen("loginScreen"), qPrintable(describe()));
}

void E2eLoginTest::qrSignIn()
{
    const QString qrText =
        QString::fromStdString(m_server.get("/demo/qr?login=jonas").body).trimmed();
    QVERIFY(qrText.startsWith("APP_LOGIN:"));
    typeInto("serverField", m_server.baseUrl());
    press("qrButton");
    QTRY_VERIFY(object("qrDialog")->property("opened").toBool());
    typeInto("qrField", qrText);
    press("confirmButton");
    QVERIFY2(waitForScreen("documentsScreen"), qPrintable(describe()));
    QVERIFY(m_server.waitForLine("Angemeldet: Jonas Weber \\(Windows-Client\\)").hasMatch());

    // The same text does not sign in twice.
    press("logoutButton");
    QVERIFY2(waitForScreen("loginScreen"), qPrintable(describe()));
    typeInto("serverField", m_server.baseUrl());
    press("qrButton");
    QTRY_VERIFY(object("qrDialog")->property("opened").toBool());
    typeInto("qrField", qrText);
    press("confirmButton");
    QTRY_VERIFY_WITH_TIMEOUT(shown(control("errorBox")), 20000);
    QVERIFY(
        textOf("errorBox").startsWith(QStringLiteral("Der QR-Code ist ungültig oder abgelaufen.")));
    QCOMPARE(screen()->objectName(), QStringLiteral("loginScreen"));
}

QTEST_MAIN(E2eLoginTest)
#include "e2e_login_test.moc"
