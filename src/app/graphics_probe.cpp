#include "app/graphics_probe.h"

#include "util/start_step.h"

#include <QGuiApplication>
#include <QOpenGLContext>

namespace aktenhort::app {

namespace {

// Qt keeps the answer; its render loop reads it later without asking again.
StartStep &probing()
{
    static StartStep step([] { QOpenGLContext::supportsThreadedOpenGL(); });
    return step;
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
    if (worthProbing())
        probing().begin();
}

void finishGraphicsProbe()
{
    probing().wait();
}

} // namespace aktenhort::app
