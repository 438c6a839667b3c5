#include "app/graphics_probe.h"

#include <QGuiApplication>
#include <QOpenGLContext>

#include <thread>

namespace aktenhort::app {

namespace {

std::thread &probing()
{
    static std::thread thread;
    return thread;
}

// Only X11 with Qt Quick's OpenGL backend makes the throwaway context (on a
// pbuffer, which any thread may create); elsewhere the answer is cheap or
// never asked for, and Qt is left to ask itself.
bool worthProbing()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const QByteArray backend = qgetenv("QSG_RHI_BACKEND");
    if (!backend.isEmpty() && backend != "opengl" && backend != "gl")
        return false;
    const QByteArray adaptation = qgetenv("QT_QUICK_BACKEND");
    return adaptation.isEmpty() || adaptation == "rhi";
}

} // namespace

void beginGraphicsProbe()
{
    if (probing().joinable() || !worthProbing())
        return;
    // Qt keeps the answer; its render loop reads it later without asking again.
    probing() = std::thread([] { QOpenGLContext::supportsThreadedOpenGL(); });
}

void finishGraphicsProbe()
{
    if (probing().joinable())
        probing().join();
}

} // namespace aktenhort::app
