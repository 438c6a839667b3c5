/*
 * Answers help, version and usage errors from the command line alone; otherwise starts the
 * graphical program or hands over to one already running. The order matters: the message handler
 * comes before the QGuiApplication, the claim on the single instance before the root object that
 * loads the window, and the activation signal is connected before the event loop runs.
 */
#include "app/aktenhort_app.h"
#include "app/command_line.h"
#include "app/message_handler.h"
#include "app/single_instance.h"
#include "build_config.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Refers to the statically linked QML plugin by name, so that the linker keeps it and its types
// get registered.
Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

namespace {

void print(std::FILE *stream, const QString &text)
{
    // The converted bytes are a temporary that lives until the end of this statement, long enough
    // for fputs.
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

// The arguments are read before Qt opens a display, so that --help,
// --version and mistakes are answered in any terminal. Qt's own options
// (such as -platform) still reach QGuiApplication.
int main(int argc, char *argv[])
{
    using namespace aktenhort;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const app::CommandLine commandLine = app::parseCommandLine(arguments);
    switch (commandLine.action) {
    case app::CommandLine::Action::Help:
        print(stdout, app::helpText());
        return 0;
    case app::CommandLine::Action::Version:
        print(stdout, app::versionText());
        return 0;
    case app::CommandLine::Action::Error:
        print(
            stderr,
            QStringLiteral("aktenhort: %1\nMehr dazu: aktenhort --help\n").arg(commandLine.error));
        return app::kUsageExitCode;
    case app::CommandLine::Action::Run:
        break;
    }

    app::installMessageHandler();
    QGuiApplication application(argc, argv);
    app::SingleInstance instance(QString::fromUtf8(build::appId));
    if (instance.claim() == app::SingleInstance::Claim::Running) {
        if (commandLine.server) {
            print(stderr, QStringLiteral("aktenhort: Aktenhort läuft bereits; sein Fenster kommt "
                                         "nach vorn, --server %1 bleibt unbeachtet.\n")
                              .arg(*commandLine.server));
        }
        // Exit code 0 means the running window was called forward; 1 tells a calling script that
        // nothing was shown.
        if (instance.activateRunning())
            return 0;
        print(stderr, QStringLiteral("aktenhort: Aktenhort läuft bereits, antwortet aber nicht. "
                                     "Beende es und starte es neu.\n"));
        return 1;
    }

    // Declared after application and instance, so it is destroyed before both.
    AktenhortApp root;
    if (commandLine.server)
        root.setStartAddress(*commandLine.server);
    QObject::connect(&instance, &app::SingleInstance::activated, &application,
                     [&root](const QVariantMap &platformData) { root.bringToFront(platformData); });
    if (!root.start()) {
        QString report = QStringLiteral("aktenhort: Das Fenster ließ sich nicht laden.\n");
        if (!root.startFailure().isEmpty())
            report += root.startFailure() + QLatin1Char('\n');
        print(stderr, report);
        return 1;
    }
    return application.exec();
}
