import QtQuick
import QtQuick.Layouts
import Aktenhort

// The filter field under the top bar (Ctrl+F): narrows the cards to names
// that contain the text; Escape or the close button clears and closes it.
Rectangle {
    id: root
    objectName: "filterBar"

    required property DocumentsScreenState screenState

    signal closeRequested()

    function focusField() { field.forceActiveFocus() }

    implicitHeight: visible ? 64 : 0
    color: Theme.surface

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        OutlinedTextField {
            id: field
            objectName: "filterField"
            Layout.fillWidth: true
            Layout.maximumWidth: 560
            label: "Filtern"
            leadingIcon: "filter_list"
            text: root.screenState.filterText
            onTextChanged: root.screenState.filterText = text
            Keys.onEscapePressed: root.closeRequested()
        }
        IconButton {
            objectName: "filterClose"
            iconName: "close"
            toolTip: "Filter schließen"
            onClicked: root.closeRequested()
        }
        Item { Layout.fillWidth: true }
    }
}
