// The product's start-up path (AktenhortApp, Main.qml, the start-up gate)
// up to the first frame of the sign-in screen.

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
    bench::exitAfterFirstFrameOfTarget(root.window());
    return app.exec();
}
