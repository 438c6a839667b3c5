#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QIcon;
class QQmlApplicationEngine;
class QQuickWindow;

namespace aktenhort {

class SessionHolder;
class StartupGateState;

namespace app {
class WindowPlacement;
}

// The application root: names, style, fonts, accessibility and the window
// whose first screen is the start-up gate. Needs a QGuiApplication; the
// program that uses it must import the QML module's static plugin
// (Q_IMPORT_QML_PLUGIN(AktenhortPlugin)).
class AktenhortApp {
public:
    AktenhortApp();
    ~AktenhortApp();
    AktenhortApp(const AktenhortApp &) = delete;
    AktenhortApp &operator=(const AktenhortApp &) = delete;

    static QUrl mainUrl();

    // The address every sign-in screen starts with instead of the build's
    // default (--server); set before start().
    void setStartAddress(QString address) { m_startAddress = std::move(address); }

    // Loads the window (the stored sign-in is being read since the
    // constructor); false when the window could not be created, and
    // startFailure() then tells why.
    bool start();
    QString startFailure() const { return m_startFailure; }

    // Shows the window in front of the others, as asked by a later start
    // (`platformData` as org.freedesktop.Application hands it over).
    void bringToFront(const QVariantMap &platformData);

    // The application icon in the QML module's resources, in several sizes;
    // start() sets it on the application after the window's first frame.
    static QString iconPath(int size);
    static QIcon windowIcon();

    // For a host that makes windows of its own: they may be made once
    // this has returned (it waits for the graphics probe).
    QQmlApplicationEngine &engine();
    // The window, once start() succeeded.
    QQuickWindow *window() const;
    // The sessions that the window shows or that still work after their
    // screen, once start() has run.
    SessionHolder *sessions() const { return m_sessions.get(); }

private:
    QString m_startAddress;
    QString m_startFailure;
    // Made first, so that the read overlaps the set-up and loading the QML;
    // outlives the engine that shows it.
    std::unique_ptr<StartupGateState> m_startup;
    // Keeps a signed-out session's uploads and sign-out going after its
    // screen; outlives the window.
    std::unique_ptr<SessionHolder> m_sessions;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Brings the window back as it was left, and keeps track of it.
    std::unique_ptr<app::WindowPlacement> m_placement;
};

} // namespace aktenhort
