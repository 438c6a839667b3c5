#include "app/aktenhort_app.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

// The command line carries nothing for the product; Qt's own options (such
// as -platform) still reach QGuiApplication.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    aktenhort::AktenhortApp root;
    if (!root.start())
        return 1;
    return app.exec();
}
