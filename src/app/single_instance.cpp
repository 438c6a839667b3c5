#include "app/single_instance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace aktenhort::app {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Application");

// A later start waits this long for the running client to answer.
constexpr int kAnswerTimeoutMs = 10000;

class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(SingleInstance *owner) : QDBusAbstractAdaptor(owner), m_owner(owner)
    {}

public slots:
    void Activate(const QVariantMap &platform_data) { emit m_owner->activated(platform_data); }
    // There is nothing to open: the window comes to the front all the same.
    void Open(const QStringList &uris, const QVariantMap &platform_data)
    {
        emit m_owner->activated(platform_data);
    }
    void ActivateAction(const QString &action_name, const QVariantList &parameter,
                        const QVariantMap &platform_data)
    {
        emit m_owner->activated(platform_data);
    }

private:
    SingleInstance *m_owner;
};

} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent), m_name(std::move(name))
{
    new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance()
{
    if (m_registered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPath(m_name));
        bus.unregisterService(m_name);
    }
}

QString SingleInstance::objectPath(const QString &name)
{
    return QLatin1Char('/') + QString(name)
                                  .replace(QLatin1Char('.'), QLatin1Char('/'))
                                  .replace(QLatin1Char('-'), QLatin1Char('_'));
}

SingleInstance::Claim SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Claim::NoBus;
    // The object first, so that a start right after the name is taken
    // already finds someone to answer.
    if (!bus.registerObject(objectPath(m_name), this, QDBusConnection::ExportAdaptors))
        return Claim::NoBus;
    // Taking the name is one request to the bus: of two starts at the same
    // moment exactly one gets it.
    if (bus.registerService(m_name)) {
        m_registered = true;
        return Claim::First;
    }
    bus.unregisterObject(objectPath(m_name));
    return bus.interface()->isServiceRegistered(m_name) ? Claim::Running : Claim::NoBus;
}

bool SingleInstance::activateRunning() const
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_name, objectPath(m_name), kInterface,
                                                       QStringLiteral("Activate"));
    call << platformData();
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, kAnswerTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QVariantMap SingleInstance::platformData()
{
    QVariantMap data;
    const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), startupId);
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty())
        data.insert(QStringLiteral("activation-token"), token);
    return data;
}

} // namespace aktenhort::app

#include "single_instance.moc"
