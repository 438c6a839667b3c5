#pragma once

#include <QString>

namespace aktenhort::look {

// Registers the embedded Roboto faces and the Material Icons font and makes
// Roboto, at the desktop's font size, the application font. Needs a
// QGuiApplication; safe to call twice.
void installFonts();
// Starts registering the fonts on a thread of its own; installFonts() then
// waits for it. On the application's thread, once QGuiApplication exists.
void beginInstallingFonts();

// Family names to use in QML: after installFonts() the registered names,
// before it the names the fonts are known by.
QString textFontFamily();
QString iconFontFamily();

// The text that draws the icon `name` in the icon font: its code point, or
// the name itself (the font's ligature) for a name the font does not list.
QString iconText(QStringView name);

} // namespace aktenhort::look
