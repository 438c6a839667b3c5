import QtQuick
import Aktenhort

// Text in a role of the Material 3 type scale ("displayLarge" …
// "labelSmall"; body medium by default), sized from the desktop's font.
// Always plain text: names and messages from outside show as the
// characters they are, never as markup, and load nothing. Set font.weight
// for emphasis; the colour defaults to onSurface.
Text {
    property string role: "bodyMedium"

    readonly property font roleFont: Theme.font(role, Theme.applicationFont)

    textFormat: Text.PlainText
    color: Theme.onSurface
    font.family: roleFont.family
    font.pixelSize: roleFont.pixelSize
    font.weight: roleFont.weight
    font.letterSpacing: roleFont.letterSpacing
    lineHeightMode: Text.FixedHeight
    lineHeight: Theme.lineHeight(role, Theme.applicationFont)
}
