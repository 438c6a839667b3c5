// A minimal Qt Quick window with one label, built and started the way the
// product is (static QML module, Basic style, embedded fonts).

#include "first_frame.h"

#include "look/fonts.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(StartupBaselinePlugin)

int main(int argc, char *argv[])
{
    bench::step("main");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    aktenhort::look::installFonts();
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    bench::step("app-made");
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/StartupBaseline/Baseline.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    bench::step("qml-loaded");
    bench::exitAfterFirstFrameShowing(qobject_cast<QQuickWindow *>(engine.rootObjects().first()),
                                      QLatin1String("loginScreen"));
    return app.exec();
}
