/*
 * Holds the chosen start address in one process-wide string; while that is empty, as at first,
 * callers get the build's default.
 */
#include "app/start_address.h"

#include "build_config.h"

namespace aktenhort::app {

namespace {

QString &chosenAddress()
{
    static QString address;
    return address;
}

} // namespace

QString startServerAddress()
{
    const QString &chosen = chosenAddress();
    return chosen.isEmpty() ? QString::fromUtf8(build::defaultServerUrl) : chosen;
}

void setStartServerAddress(const QString &address)
{
    chosenAddress() = address;
}

} // namespace aktenhort::app
