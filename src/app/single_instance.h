#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace aktenhort::app {

// One running client per desktop session, so that two windows never work on
// the same profile and keyring entry. The first start owns the application's
// name on the session bus and offers org.freedesktop.Application there; a
// later start finds the name taken and asks the owner to come to the front.
// Everything is a message on the bus: nobody polls.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        First,   // this process is the running client now
        Running, // another process is
        NoBus,   // no session bus: nothing to share, the program just runs
    };

    // `name` is the bus name (reverse domain, like the desktop file's).
    explicit SingleInstance(QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    Claim claim();

    // Asks the running client to show its window; false when none answered.
    bool activateRunning() const;

    // What this start got from the desktop to hand its focus on (startup
    // notification and activation token), as org.freedesktop.Application
    // names it.
    static QVariantMap platformData();

    static QString objectPath(const QString &name);

signals:
    // A later start asked for the window.
    void activated(const QVariantMap &platformData);

private:
    QString m_name;
    bool m_registered = false;
};

} // namespace aktenhort::app
