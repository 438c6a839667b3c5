#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace aktenhort::app {

// What the program was asked to do by its arguments. Read before any
// window system is touched, so that --help, --version and mistakes are
// answered in a terminal without a display.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };

    Action action = Action::Run;
    // --server: the address the sign-in screen starts with.
    std::optional<QString> server;
    // For Action::Error: what is wrong, as a sentence for the user.
    QString error;
};

// `arguments` as main() gets them, the program's name first. Qt's own
// options (-platform NAME and the like) are accepted and left to Qt.
CommandLine parseCommandLine(const QStringList &arguments);

QString helpText();
QString versionText();

// Exit code for arguments that cannot be used.
inline constexpr int kUsageExitCode = 2;

} // namespace aktenhort::app
