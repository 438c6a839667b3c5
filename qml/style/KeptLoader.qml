import QtQuick

// Makes its item the first time `needed` holds, then keeps it, shown while
// needed: what is rarely shown (a busy indicator, say) costs nothing until
// it is, and is not made again each time it comes back.
Loader {
    property bool needed: false

    visible: needed
    active: false
    onNeededChanged: if (needed) active = true
    Component.onCompleted: if (needed) active = true
}
