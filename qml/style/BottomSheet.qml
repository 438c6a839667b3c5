import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// Material 3 modal bottom sheet: slides up from the bottom edge over a
// scrim, 28 px top corners on surfaceContainerLow, a drag handle, at most
// `maximumWidth` wide and centred; content that does not fit scrolls.
//
//   property string title          the name screen readers give the sheet
//                                  (a dialog); not drawn
//   property real maximumWidth     640 by default
//   default property content       the entries (e.g. SheetEntry), top to bottom
//   function choose(value)         closes the sheet with that result
//   signal chosen(var value)       after closing through choose()
//   signal dismissed()             after closing any other way: Escape, a
//                                  click on the scrim, dragging it down, the
//                                  handle's accessible press, or close()
//   open() / close() / opened      as for every popup
//
// Focus moves into the sheet when it opens; Tab and Backtab cycle through
// its entries.
T.Dialog {
    id: root

    property real maximumWidth: 640
    default property alias content: entries.data

    signal chosen(var value)
    signal dismissed()

    function choose(value) {
        if (!visible)
            return
        choice = value
        hasChoice = true
        close()
    }

    property var choice
    property bool hasChoice: false

    // 0 below the bottom edge, 1 fully up; the transitions move it.
    property real shown: 0
    // How far the user has pulled the sheet down.
    property real dragOffset: 0

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    width: parent ? Math.min(parent.width, maximumWidth) : maximumWidth
    height: parent ? Math.min(implicitHeight, parent.height - 56) : implicitHeight
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height * shown + dragOffset : 0
    padding: 0

    onAboutToShow: {
        hasChoice = false
        dragOffset = 0
    }
    onClosed: {
        dragOffset = 0
        if (hasChoice) {
            hasChoice = false
            chosen(choice)
        } else {
            dismissed()
        }
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    enter: Transition {
        NumberAnimation { property: "shown"; from: 0; to: 1; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "shown"; to: 0; duration: 200; easing.type: Easing.InCubic }
    }

    NumberAnimation {
        id: springBack
        target: root
        property: "dragOffset"
        to: 0
        duration: 150
        easing.type: Easing.OutCubic
    }

    // Top corners only: a rounded rectangle taller than the sheet, cut off
    // at its bottom edge.
    background: Item {
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + 28
            radius: 28
            color: Theme.surfaceContainerLow
        }
    }

    contentItem: Item {
        implicitWidth: 360
        implicitHeight: handleArea.height + list.contentHeight

        DragHandler {
            id: drag
            target: null
            xAxis.enabled: false
            onTranslationChanged: {
                if (active)
                    root.dragOffset = Math.max(0, translation.y)
            }
            onActiveChanged: {
                if (active) {
                    springBack.stop()
                } else if (root.dragOffset > root.height / 3
                           || centroid.velocity.y > 800) {
                    root.close()
                } else {
                    springBack.start()
                }
            }
        }

        Item {
            id: handleArea
            width: parent.width
            height: 48

            Rectangle {
                objectName: "dragHandle"
                anchors.centerIn: parent
                width: 32
                height: 4
                radius: 2
                color: Theme.onSurfaceVariant
                opacity: 0.4

                // A built-in of the sheet, so it speaks the toolkit's English.
                Accessible.role: Accessible.Button
                Accessible.name: "Dismiss"
                Accessible.onPressAction: root.close()
            }
        }

        Flickable {
            id: list
            anchors.top: handleArea.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: entries.implicitHeight + 16
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: interactive

            ColumnLayout {
                id: entries
                width: list.width
                spacing: 0
            }
        }
    }
}
