#include "look/appearance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QThread>

namespace aktenhort::look {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal's "Read" wraps the value in one more variant than "ReadOne";
// either way the innermost value counts.
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopAppearance *DesktopAppearance::shared()
{
    static QPointer<DesktopAppearance> instance;
    if (!instance)
        instance = new DesktopAppearance(QCoreApplication::instance());
    return instance;
}

DesktopAppearance::DesktopAppearance(QObject *parent) : QObject(parent)
{
    // Connecting to the session bus waits for the bus (and for the keyring
    // thread, which connects at the same moment); the window loads
    // meanwhile, and the portal is asked as soon as the bus is there.
    QThread *connecting = QThread::create([] { QDBusConnection::sessionBus(); });
    connecting->setObjectName(QStringLiteral("aktenhort-bus"));
    connect(connecting, &QThread::finished, this, &DesktopAppearance::ask);
    connect(connecting, &QThread::finished, connecting, &QObject::deleteLater);
    connecting->start();
}

void DesktopAppearance::ask()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The message as a whole: a slot with a QDBusVariant parameter is refused
    // while Qt D-Bus has not yet registered its own types.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"),
                QStringLiteral("ssv"), this, SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                // A change that came first is newer than this answer.
                const QDBusMessage reply = call->reply();
                if (!m_changed && reply.type() == QDBusMessage::ReplyMessage &&
                    !reply.arguments().isEmpty())
                    apply(reply.arguments().constFirst());
            });
}

void DesktopAppearance::settingChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() == 3 && arguments.at(0).toString() == kGroup &&
        arguments.at(1).toString() == kKey) {
        m_changed = true;
        apply(arguments.at(2));
    }
}

// 1 is "prefer dark"; 0 (no preference), 2 (prefer light) and anything
// unknown mean light.
void DesktopAppearance::apply(const QVariant &value)
{
    const bool dark = unwrapped(value).toUInt() == 1;
    if (dark == m_prefersDark)
        return;
    m_prefersDark = dark;
    emit prefersDarkChanged();
}

} // namespace aktenhort::look
