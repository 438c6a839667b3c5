#pragma once

#include "demo_server.h"

#include <optional>
#include <string>
#include <vector>

namespace demo {

struct CommandLine {
    ServerOptions server;
    bool proxyFailure = false;
    int delayMs = 0;
    bool help = false;
};

// Parses the arguments after the program name. Throws std::invalid_argument
// with a German message for anything it does not understand.
CommandLine parseCommandLine(const std::vector<std::string> &arguments);
std::string usage();

} // namespace demo
