#include "app/network_guard.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QTimer>
#include <QUrl>

namespace aktenhort::app {

namespace {

// The answer to a refused request: no data, the error "access denied",
// announced from the event loop as a real reply would be.
class RefusedReply : public QNetworkReply {
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                 QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        setOpenMode(QIODevice::ReadOnly);
        setError(ContentAccessDenied, QStringLiteral("Aktenhort lädt nichts aus dem Netz."));
        setFinished(true);
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(ContentAccessDenied);
            emit finished();
        });
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class LocalOnlyManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override
    {
        if (!isLocalAddress(request.url()))
            return new RefusedReply(operation, request, this);
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    }
};

// Stateless, so one instance serves every engine and every thread that
// asks it (the engine's picture loader has a manager of its own).
class LocalOnlyFactory : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager *create(QObject *parent) override
    {
        return new LocalOnlyManager(parent);
    }
};

} // namespace

bool isLocalAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        // file://host/share is a network share on Windows.
        const QString host = url.host();
        return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    }
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("data");
}

void guardNetwork(QQmlEngine &engine)
{
    static LocalOnlyFactory factory;
    engine.setNetworkAccessManagerFactory(&factory);
}

} // namespace aktenhort::app
