#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace aktenhort::app {

// Tells the desktop that a job has ended, through its notification service
// (org.freedesktop.Notifications on the session bus), for a user who is
// looking at another window. Texts go as plain text: the body is escaped
// where the service reads markup in it and sent as it is elsewhere. Without
// a service nothing happens (logged under its category).
class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    explicit DesktopNotifications(QObject *parent = nullptr);
    // On the given bus (tests use a connection of their own).
    explicit DesktopNotifications(const QDBusConnection &bus, QObject *parent = nullptr);
    ~DesktopNotifications() override;

    // Sends one notification; `problem` marks a job that did not all succeed.
    void send(const QString &title, const QString &body, bool problem = false);

signals:
    // The user clicked one of ours; the window is wanted in front.
    void activated();

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onActivationToken(uint id, const QString &token);
    void onClosed(uint id, uint reason);

private:
    void notify(const QString &title, const QString &body, bool problem);

    QDBusConnection m_bus;
    // What the service can do, asked once: empty until the answer came.
    std::optional<QStringList> m_capabilities;
    bool m_asking = false;
    struct Waiting {
        QString title;
        QString body;
        bool problem = false;
    };
    QList<Waiting> m_waiting;
    QSet<uint> m_ours;
};

} // namespace aktenhort::app
