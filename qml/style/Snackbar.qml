import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// A notice at the bottom centre of the window for 4 seconds, wrapped onto
// up to three lines; a new notice replaces the one on screen. A notice may
// carry an action ("Details"): it then stays 10 seconds, longer while the
// pointer rests on it or the action has the focus.
T.Popup {
    id: root

    property string text
    property int duration: 4000
    property string actionText

    signal actionTriggered()
    // A notice with an action went without it (its time ran out, another
    // notice took its place).
    signal actionDismissed()

    function show(message) { showWithAction(message, "") }

    function showWithAction(message, action) {
        endAction()
        text = message
        actionText = action
        hideTimer.restart()
        open()
    }

    function endAction() {
        if (actionText === "")
            return
        actionText = ""
        actionDismissed()
    }

    onClosed: endAction()

    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height - 16 : 0
    width: parent ? Math.min(Math.max(implicitWidth, 288), 600, parent.width - 32) : implicitWidth
    implicitWidth: content.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(48, content.implicitHeight + 16)
    leftPadding: 16
    rightPadding: root.actionText !== "" ? 8 : 16
    topPadding: 0
    bottomPadding: 0
    modal: false
    focus: false
    closePolicy: T.Popup.NoAutoClose
    z: 100

    Timer {
        id: hideTimer
        interval: root.actionText !== "" ? 10000 : root.duration
        onTriggered: {
            if (hover.hovered || action.activeFocus)
                restart()
            else
                root.close()
        }
    }

    HoverHandler {
        id: hover
        parent: root.contentItem
    }

    contentItem: RowLayout {
        id: content
        spacing: 8

        TypeText {
            id: label
            objectName: "snackbarText"
            role: "bodyMedium"
            Layout.fillWidth: true
            text: root.text
            color: Theme.inverseOnSurface
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 3
            // The whole text, also where the third line cuts it short.
            Accessible.role: Accessible.AlertMessage
            Accessible.name: root.text
        }

        T.Button {
            id: action
            objectName: "snackbarAction"
            visible: root.actionText !== ""
            text: root.actionText
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            implicitWidth: actionLabel.implicitWidth + leftPadding + rightPadding
            implicitHeight: 36
            leftPadding: 12
            rightPadding: 12
            font: Theme.font("labelLarge", Theme.applicationFont)
            Accessible.role: Accessible.Button
            Accessible.name: text
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: {
                // Taken: the closing that follows dismisses nothing.
                root.actionText = ""
                root.close()
                root.actionTriggered()
            }
            contentItem: Text {
                id: actionLabel
                text: action.text
                textFormat: Text.PlainText
                font: action.font
                color: Theme.inversePrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
            background: Item {
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: Theme.inversePrimary
                    opacity: action.pressed ? 0.16 : action.hovered || action.visualFocus ? 0.10 : 0
                }
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    visible: action.visualFocus
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.inversePrimary
                }
            }
        }
    }

    background: Rectangle {
        radius: 4
        color: Theme.inverseSurface

        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.bottomMargin: -3
            radius: parent.radius
            color: Theme.shadow
            opacity: 0.2
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 75 }
    }
}
