import QtQuick
import QtQuick.Templates as T
import Aktenhort

// A compact Material 3 check box with its label as one row; the whole row
// toggles, and screen readers hear one check box named by the label.
// Every way of ticking (a click, Space, Enter, a screen reader's toggle)
// flips `checked` and then emits toggled() and clicked(), so a user that
// listens to toggled() counts what the box shows.
T.CheckBox {
    id: root

    implicitWidth: leftPadding + rightPadding + indicatorBox.width + spacing + label.implicitWidth
    implicitHeight: 40
    padding: 0
    spacing: 4
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    font: Theme.font("bodyMedium", Theme.applicationFont)

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked

    Keys.onReturnPressed: (event) => { event.accepted = true; flip() }
    Keys.onEnterPressed: (event) => { event.accepted = true; flip() }
    Accessible.onToggleAction: flip()
    Accessible.onPressAction: flip()

    // As the template does for a click and Space.
    function flip() {
        if (!enabled)
            return
        toggle()
        toggled()
        clicked()
    }

    readonly property color boxColor: !enabled
        ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
        : (checked ? Theme.primary : Theme.onSurfaceVariant)

    indicator: Item {
        id: indicatorBox
        x: root.leftPadding
        y: (root.height - height) / 2
        width: 40
        height: 40

        StateLayer {
            anchors.fill: parent
            radius: width / 2
            color: root.checked ? Theme.primary : Theme.onSurface
            hovered: root.hovered
            pressed: root.pressed
            focused: root.visualFocus
        }
        Rectangle {
            anchors.centerIn: parent
            width: 18
            height: 18
            radius: 2
            color: root.checked ? root.boxColor : "transparent"
            border.width: root.checked ? 0 : 2
            border.color: root.boxColor

            Icon {
                anchors.centerIn: parent
                visible: root.checked
                name: "check"
                size: 16
                color: Theme.onPrimary
            }
        }
        FocusRing {
            controlRadius: 20
            visible: root.visualFocus
        }
    }

    contentItem: Text {
        id: label
        leftPadding: indicatorBox.width + root.spacing
        text: root.text
        textFormat: Text.PlainText
        font: root.font
        color: root.enabled ? Theme.onSurface
                            : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }
}
