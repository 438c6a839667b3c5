#pragma once

#include <functional>
#include <string>
#include <vector>

namespace demo {

class AuthService;
class Console;
class FaultSwitch;
class Store;

// What the person running the demo needs to know: the address, the accounts
// and their second factors, the sample document password, a QR sign-in text
// and how to switch faults on.
std::vector<std::string> startupInfo(Store &store, AuthService &auth, FaultSwitch &faults,
                                     const std::string &baseUrl);

// One line typed on the server's console: "qr [login]", "totp", "fault ...",
// "info", "quit". Returns false for "quit".
bool runConsoleCommand(const std::string &line, Store &store, AuthService &auth,
                       FaultSwitch &faults, Console &console, const std::string &baseUrl);

} // namespace demo
