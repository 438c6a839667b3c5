import QtQuick
import QtQuick.Templates as T
import Aktenhort

// A Material 3 radio button with its label as one row: the whole row is the
// target, and screen readers hear one radio button named by the label.
// Radio entries with the same parent are exclusive (the template does that).
// Every way of choosing (a click, Space, Enter, a screen reader's action)
// checks the entry and then emits toggled() and clicked(); choosing the
// checked entry again changes nothing, as with a click.
T.RadioButton {
    id: root

    implicitWidth: leftPadding + rightPadding + indicatorBox.width + spacing + label.implicitWidth
    implicitHeight: 48
    padding: 0
    spacing: 4
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    font: Theme.font("bodyLarge", Theme.applicationFont)

    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked

    Keys.onReturnPressed: (event) => { event.accepted = true; choose() }
    Keys.onEnterPressed: (event) => { event.accepted = true; choose() }
    Accessible.onToggleAction: choose()
    Accessible.onPressAction: choose()

    // As the template does for a click and Space.
    function choose() {
        if (!enabled || checked)
            return
        toggle()
        toggled()
        clicked()
    }

    readonly property color ringColor: !enabled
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
            width: 20
            height: 20
            radius: 10
            color: "transparent"
            border.width: 2
            border.color: root.ringColor

            Rectangle {
                anchors.centerIn: parent
                width: 10
                height: 10
                radius: 5
                color: root.ringColor
                visible: root.checked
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
