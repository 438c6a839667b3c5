/*
 * Follows the desktop's light or dark preference over the session bus and reduces it to one flag.
 * The constructor subscribes to the portal's change signal and then asks for the current value
 * without blocking; both answers end in apply(), which signals only a real change. With no session
 * bus, or when the read fails, the flag simply keeps its starting value. Callers share one
 * instance through shared().
 */
#include "ui/appearance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

namespace aktenhort::ui {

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
    // A plain value passes through untouched; a variant inside a variant takes two turns.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopAppearance *DesktopAppearance::shared()
{
    // The application owns the object as its parent and deletes it at the end. QPointer then turns
    // null by itself, where a plain static pointer would dangle.
    static QPointer<DesktopAppearance> instance;
    if (!instance)
        instance = new DesktopAppearance(QCoreApplication::instance());
    return instance;
}

DesktopAppearance::DesktopAppearance(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the read below, so a change made while that call is under way is not
    // missed. The slot is matched by its text at run time: renaming it or changing its parameter
    // types still compiles but breaks the connection.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (!reply.isError())
                    apply(reply.value().variant());
            });
}

void DesktopAppearance::settingChanged(const QString &group, const QString &key,
                                       const QDBusVariant &value)
{
    // The signal reports changes to other settings too, so both group and key must match.
    if (group == kGroup && key == kKey)
        apply(value.variant());
}

// 1 is "prefer dark"; 0 (no preference), 2 (prefer light) and anything
// unknown mean light.
void DesktopAppearance::apply(const QVariant &value)
{
    // toUInt() gives 0 for a value it cannot convert, which lands on light.
    const bool dark = unwrapped(value).toUInt() == 1;
    if (dark == m_prefersDark)
        return;
    m_prefersDark = dark;
    emit prefersDarkChanged();
}

} // namespace aktenhort::ui
