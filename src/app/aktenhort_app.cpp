#include "app/aktenhort_app.h"

#include "app/graphics_probe.h"
#include "app/message_handler.h"
#include "app/network_guard.h"
#include "app/session_holder.h"
#include "app/window_placement.h"

#include "build_config.h"
#include "http/curl_library.h"
#include "screens/startup_gate.h"
#include "look/accessibility.h"
#include "look/appearance.h"
#include "look/fonts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickStyle>
#include <QQuickWindow>

namespace aktenhort {

namespace {

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

} // namespace

AktenhortApp::AktenhortApp()
{
    // First, as it takes longest: it runs while the rest below is set up
    // and the window's QML compiles.
    app::beginGraphicsProbe();
    QCoreApplication::setApplicationName(QStringLiteral("Aktenhort"));
    QCoreApplication::setOrganizationName(QStringLiteral("Aktenhort"));
    look::beginInstallingFonts();
    // The stored sign-in is read first (it needs the names for its folder):
    // its keyring round trips run on a thread of their own while the rest is
    // set up and the QML loads.
    m_startup = std::make_unique<StartupGateState>();
    m_startup->setObjectName(QStringLiteral("startupGateState"));
    QQmlEngine::setObjectOwnership(m_startup.get(), QQmlEngine::CppOwnership);
    QCoreApplication::setApplicationVersion(QString::fromUtf8(build::version));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Aktenhort"));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(build::appId));
    // Ask the desktop for its light/dark preference while the QML loads.
    look::DesktopAppearance::shared();
    // The product draws its own Material 3 controls on Qt Quick Templates;
    // Basic keeps any other style from reaching into them.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    look::installAccessibility();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    app::guardNetwork(*m_engine);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    look::installFonts();
}

AktenhortApp::~AktenhortApp()
{
    app::finishGraphicsProbe();
}

QQmlApplicationEngine &AktenhortApp::engine()
{
    app::finishGraphicsProbe();
    return *m_engine;
}

QUrl AktenhortApp::mainUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Aktenhort/qml/Main.qml"));
}

bool AktenhortApp::start()
{
    if (!m_sessions) {
        m_sessions = std::make_unique<SessionHolder>();
        QQmlEngine::setObjectOwnership(m_sessions.get(), QQmlEngine::CppOwnership);
    }
    m_engine->setInitialProperties(
        {{QStringLiteral("startupState"), QVariant::fromValue(m_startup.get())},
         {QStringLiteral("sessions"), QVariant::fromValue(m_sessions.get())},
         {QStringLiteral("startAddress"), m_startAddress}});
    // The engine's own report goes to the message handler, which keeps it
    // off the console; a window that fails to load is reported by main.
    QStringList errors;
    const QMetaObject::Connection collecting =
        QObject::connect(m_engine.get(), &QQmlEngine::warnings,
                         [&errors](const QList<QQmlError> &warnings) {
                             for (const QQmlError &warning : warnings)
                                 errors << app::withoutNames(warning.toString());
                         });
    // Compiled while the graphics probe runs; the window is made after it.
    QQmlComponent compiled(m_engine.get(), mainUrl());
    app::finishGraphicsProbe();
    m_engine->load(mainUrl());
    QObject::disconnect(collecting);
    QQuickWindow *shown = window();
    if (!shown) {
        m_startFailure = errors.join(QLatin1Char('\n'));
        return false;
    }
    // libcurl and its libraries load on the network thread, but not beside
    // the first frame's graphics libraries: the dynamic loader lets one
    // thread load at a time. A stored sign-in asks for its listing soon, so
    // it starts the thread at once; the sign-in screen waits for its frame.
    // (A request made earlier starts the thread itself.)
    QObject::connect(m_startup.get(), &StartupGateState::loadedChanged, m_startup.get(),
                     [gate = m_startup.get()] {
                         if (gate->signedIn())
                             http::startNetwork();
                     });
    if (m_startup->signedIn())
        http::startNetwork();
    // The icon reads its pictures through the image plugins; the first
    // frame needs none of them either.
    QObject::connect(
        shown, &QQuickWindow::frameSwapped, shown,
        [] {
            http::startNetwork();
            QGuiApplication::setWindowIcon(windowIcon());
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    m_placement = std::make_unique<app::WindowPlacement>(shown);
    m_placement->restore();
    return true;
}

QIcon AktenhortApp::windowIcon()
{
    QIcon icon;
    for (int size : kIconSizes)
        icon.addFile(iconPath(size), QSize(size, size));
    return icon;
}

QString AktenhortApp::iconPath(int size)
{
    return QStringLiteral(":/qt/qml/Aktenhort/icons/aktenhort-%1.png").arg(size);
}

void AktenhortApp::bringToFront(const QVariantMap &platformData)
{
    QQuickWindow *shown = window();
    if (!shown)
        return;
    // On Wayland only a token from the launcher lets a window take the focus.
    const QString token = platformData.value(QStringLiteral("activation-token")).toString();
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    if (shown->windowStates() & Qt::WindowMinimized)
        shown->showNormal();
    else
        shown->show();
    shown->raise();
    shown->requestActivate();
}

QQuickWindow *AktenhortApp::window() const
{
    const auto roots = m_engine->rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}

} // namespace aktenhort
