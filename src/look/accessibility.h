#pragma once

#include <memory>

class QAccessibleEvent;

namespace aktenhort::look {

// Makes Qt Quick's accessible faces tell what the controls draw, where Qt
// Quick 6.4 does not:
// - every item reports "disabled" while it is disabled (and clients hear
//   when that changes), a checkable button its check;
// - masked text inputs (TextInput/TextField with an echo mode other than
//   Normal) keep their clear text from clients: their accessible text,
//   value and text-change notifications carry "•" instead (Qt Quick 6.4
//   reports the clear text over AT-SPI even with Accessible.passwordEdit).
// Call once after the QGuiApplication exists; safe to call twice.
void installAccessibility();

// The notification to send in place of `event`: for a text change of a
// masked input the same change with "•" for every character, otherwise
// nothing (send `event` as it is).
std::unique_ptr<QAccessibleEvent> maskedNotification(QAccessibleEvent *event);

} // namespace aktenhort::look
