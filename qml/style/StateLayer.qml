import QtQuick

// The translucent overlay of an interactive surface: it tints with the
// content colour on hover, focus and press (Material 3 state layer
// opacities 8 %, 10 %, 10 %).
Rectangle {
    property bool hovered: false
    property bool pressed: false
    property bool focused: false

    opacity: pressed ? 0.10 : focused ? 0.10 : hovered ? 0.08 : 0.0
    Behavior on opacity { NumberAnimation { duration: 90 } }
}
