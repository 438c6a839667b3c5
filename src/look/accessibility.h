#pragma once

#include <memory>

class QAccessibleEvent;

namespace aktenhort::look {

// Keeps the clear text of masked text inputs (TextInput/TextField with an
// echo mode other than Normal) from accessibility clients: their accessible
// text, value and text-change notifications carry "•" instead. Qt Quick 6.4
// reports the clear text over AT-SPI even with Accessible.passwordEdit set.
// Call once after the QGuiApplication exists; safe to call twice.
void installAccessibility();

// The notification to send in place of `event`: for a text change of a
// masked input the same change with "•" for every character, otherwise
// nothing (send `event` as it is).
std::unique_ptr<QAccessibleEvent> maskedNotification(QAccessibleEvent *event);

} // namespace aktenhort::look
