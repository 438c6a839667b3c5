/*
 * Sends notifications over D-Bus without blocking the caller and turns clicks on them into
 * activated(). The first send() asks the service for its capabilities; texts that arrive meanwhile
 * wait in m_waiting and go out in order once the answer is there, while later ones go straight to
 * notify(). The id from a successful reply is kept in m_ours, and the signal handlers check
 * against it, because a signal may concern another program's notification.
 */
#include "app/desktop_notifications.h"

#include "build_config.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

#include <utility>

namespace aktenhort::app {

namespace {

// With the threshold at warnings, the qCInfo lines below stay silent until a logging rule turns
// the category on.
Q_LOGGING_CATEGORY(lcNotifications, "aktenhort.app.notifications", QtWarningMsg)

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DesktopNotifications::DesktopNotifications(QObject *parent)
    : DesktopNotifications(QDBusConnection::sessionBus(), parent)
{}

// The slots are found by their signature text at run time. Renaming one or changing its argument
// types breaks the link without a compile error.
DesktopNotifications::DesktopNotifications(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    m_bus.connect(kService, kPath, kNotificationsInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kNotificationsInterface, QStringLiteral("ActivationToken"), this,
                  SLOT(onActivationToken(uint, QString)));
    m_bus.connect(kService, kPath, kNotificationsInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::send(const QString &title, const QString &body, bool problem)
{
    if (!m_bus.isConnected()) {
        qCInfo(lcNotifications) << "no session bus; notification dropped";
        return;
    }
    // An empty list counts as an answer too; what matters is that the optional is set.
    if (m_capabilities) {
        notify(title, body, problem);
        return;
    }
    // Whether the body is read as markup is known only after asking.
    m_waiting.append({title, body, problem});
    // One question serves the whole queue: three calls before the answer make one GetCapabilities
    // call and three notifications.
    if (m_asking)
        return;
    m_asking = true;
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kNotificationsInterface,
                                                            QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    // The watcher is a child of this object, which is also the connection's context, so the lambda
    // cannot run after the object is gone.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcNotifications) << "no notification service:" << reply.error().name();
            // The waiting texts are given up, but m_capabilities stays unset, so the next send()
            // asks again.
            m_waiting.clear();
            return;
        }
        m_capabilities = reply.value();
        // The queue is emptied before the first entry is sent, and the loop runs over the list
        // taken out of it.
        for (const Waiting &entry : std::exchange(m_waiting, {}))
            notify(entry.title, entry.body, entry.problem);
    });
}

// Needs m_capabilities to be set, as it is dereferenced unchecked; send() calls this only after
// the answer.
void DesktopNotifications::notify(const QString &title, const QString &body, bool problem)
{
    // The summary is plain text everywhere; the body only where the service
    // says it reads markup, and there it is escaped.
    const bool markup = m_capabilities->contains(QStringLiteral("body-markup"));
    QStringList actions;
    // Actions go as pairs of key and label. The key "default" is the one onActionInvoked()
    // compares with.
    if (m_capabilities->contains(QStringLiteral("actions")))
        actions << QStringLiteral("default") << QStringLiteral("Anzeigen");
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QString::fromUtf8(build::appId)},
        {QStringLiteral("category"),
         problem ? QStringLiteral("transfer.error") : QStringLiteral("transfer.complete")},
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))},
    };
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kNotificationsInterface, QStringLiteral("Notify"));
    // D-Bus derives the signature from the C++ types, so the order and the casts matter: together
    // they give susssasa{sv}i, as Notify expects.
    call << QStringLiteral("Aktenhort") << uint(0) << QString::fromUtf8(build::appId) << title
         << (markup ? body.toHtmlEscaped() : body) << actions << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcNotifications) << "notification refused:" << reply.error().name();
            return;
        }
        m_ours.insert(reply.value());
    });
}

void DesktopNotifications::onActionInvoked(uint id, const QString &action)
{
    if (m_ours.contains(id) && action == u"default")
        emit activated();
}

void DesktopNotifications::onActivationToken(uint id, const QString &token)
{
    // Sent just before ActionInvoked; on Wayland only this token lets the
    // window take the focus.
    if (m_ours.contains(id) && !token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
}

void DesktopNotifications::onClosed(uint id, uint)
{
    // Without this the set would grow during the whole run, and an id later reused for another
    // program would still count as ours.
    m_ours.remove(id);
}

} // namespace aktenhort::app
