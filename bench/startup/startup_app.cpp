// The product's start-up path (AktenhortApp, Main.qml, the start-up gate)
// up to the first frame that shows the item named by the argument: the
// sign-in screen ("loginScreen", the default) or a listing card ("card").
// On the way it prints when each step was reached ("step ns" lines; the
// driver shows their medians): main() entered, the application set up
// (names, style, fonts, engine), the window's QML loaded, the
// first frame of the window, the stored sign-in read, and the listing handed
// to the main screen's model.

#include "first_frame.h"

#include "app/aktenhort_app.h"
#include "screens/documents/documents_screen.h"
#include "screens/documents/listing_model.h"
#include "screens/startup_gate.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

int main(int argc, char *argv[])
{
    bench::step("main");
    QGuiApplication app(argc, argv);
    aktenhort::AktenhortApp root;
    bench::step("app-made");
    if (!root.start())
        return 1;
    bench::step("qml-loaded");
    QQuickWindow *window = root.window();
    const char *target = argc > 1 ? argv[1] : "loginScreen";
    bench::exitAfterFirstFrameShowing(window, QLatin1String(target));

    new bench::FirstFrameWatch(
        window, [] { return true; }, [](long long ns) { std::printf("first-frame %lld\n", ns); });
    QQuickItem *gateItem = bench::findItem(window->contentItem(), QStringLiteral("startupGate"));
    auto *gate =
        gateItem ? gateItem->property("gate").value<aktenhort::StartupGateState *>() : nullptr;
    if (gate) {
        // Connected after the gate's own QML, so the main screen is there.
        QObject::connect(gate, &aktenhort::StartupGateState::loadedChanged, gate, [window] {
            bench::step("sign-in-read");
            QQuickItem *screen =
                bench::findItem(window->contentItem(), QStringLiteral("documentsScreen"));
            auto *state =
                screen ? screen->property("screenState").value<aktenhort::DocumentsScreenState *>()
                       : nullptr;
            if (state)
                QObject::connect(state->listing(), &QAbstractItemModel::modelReset, state,
                                 [] { bench::step("listing-in-model"); });
        });
    }
    return app.exec();
}
