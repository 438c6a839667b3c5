// The window follows the desktop's light/dark preference while it runs: a
// settings portal of the test's own on the session bus reports a preference
// and later changes it, as the desktop portal does.

#include "view_support.h"

#include "app/aktenhort_app.h"
#include "look/color/scheme.h"
#include "look/theme.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort;
using namespace aktenhort::test;
using aktenhort::look::color::Role;
using aktenhort::look::color::Scheme;

namespace {

constexpr int kWait = 15000;
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// org.freedesktop.portal.Settings as far as the colour scheme goes.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint colorScheme = 0;

    void change(const QString &group, const QString &key, uint value)
    {
        if (group == kGroup && key == kKey)
            colorScheme = value;
        emit SettingChanged(group, key, QDBusVariant(value));
    }

public slots:
    // The portal's first version wraps the value once more.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group != kGroup || key != kKey)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }

signals:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

QColor roleColor(Role role, bool dark)
{
    return QColor::fromRgb(Scheme::tonalSpot(look::Theme::kSeed, dark).color(role));
}

} // namespace

class ThemeSwitchTest : public QObject {
    Q_OBJECT

private:
    FakePortal portal;
    QDBusConnection portalBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));

private slots:
    void initTestCase()
    {
        // The portal is there before the program asks, on a connection of
        // its own, like the desktop's; the desktop prefers dark.
        portal.colorScheme = 1;
        QVERIFY(portalBus.isConnected());
        QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportAllSlots |
                                             QDBusConnection::ExportAllSignals));
        QVERIFY(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    void cleanupTestCase()
    {
        portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }

    void followsThePreferenceWhileRunning()
    {
        AktenhortApp app;
        QVERIFY(app.start());
        QQuickWindow *window = app.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(QTest::qWaitFor([&] { return findItem(window, QStringLiteral("title")); }, kWait));
        QQuickItem *title = findItem(window, QStringLiteral("title"));

        const auto showsScheme = [&](bool dark) {
            return QTest::qWaitFor(
                [&] {
                    return window->color() == roleColor(Role::Surface, dark) &&
                           title->property("color").value<QColor>() ==
                               roleColor(Role::OnSurface, dark);
                },
                kWait);
        };
        QVERIFY(showsScheme(true));

        // Changes of other settings leave the scheme alone.
        portal.change(kGroup, QStringLiteral("accent-color"), 2);
        portal.change(QStringLiteral("org.gnome.desktop.interface"), kKey, 2);
        QTest::qWait(300);
        QVERIFY(showsScheme(true));

        portal.change(kGroup, kKey, 2); // prefer light
        QVERIFY(showsScheme(false));
        portal.change(kGroup, kKey, 1);
        QVERIFY(showsScheme(true));
        portal.change(kGroup, kKey, 0); // no preference
        QVERIFY(showsScheme(false));
    }
};

QTEST_MAIN(ThemeSwitchTest)
#include "test_theme_switch.moc"
