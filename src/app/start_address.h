#pragma once

#include <QString>

namespace aktenhort::app {

// The address the sign-in screen starts with: the build's default server
// unless the program was started with another one (--server).
QString startServerAddress();
// Set before the window loads; an empty address means the build's default.
void setStartServerAddress(const QString &address);

} // namespace aktenhort::app
