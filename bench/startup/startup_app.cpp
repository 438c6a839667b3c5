// The product's start-up path (AktenhortApp, Main.qml, the start-up gate)
// up to the first frame that shows the item named by the argument: the
// sign-in screen ("loginScreen", the default) or a listing card ("card").

#include "first_frame.h"

#include "app/aktenhort_app.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    aktenhort::AktenhortApp root;
    if (!root.start())
        return 1;
    const char *target = argc > 1 ? argv[1] : "loginScreen";
    bench::exitAfterFirstFrameShowing(root.window(), QLatin1String(target));
    return app.exec();
}
