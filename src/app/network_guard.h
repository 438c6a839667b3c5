#pragma once

class QQmlEngine;
class QUrl;

namespace aktenhort::app {

// Keeps every QML element off the network: the engine's network managers
// refuse each request whose address is not local (qrc:, file:, data:), so
// an Image, a rich text's picture or an XMLHttpRequest can never reach a
// server chosen by outside text. The product's own calls go through libcurl,
// not through the engine. Call before the engine loads anything.
void guardNetwork(QQmlEngine &engine);

// Whether the engine may fetch `url`: qrc:, data: and file: without a
// host (file://host/… is a network share on Windows).
bool isLocalAddress(const QUrl &url);

} // namespace aktenhort::app
