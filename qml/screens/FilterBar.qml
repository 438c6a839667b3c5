import QtQuick
import QtQuick.Layouts
import Aktenhort

// The filter field under the top bar (Ctrl+F): narrows the cards to names
// that contain the text; Escape or the close button clears and closes it;
// "Überall suchen" (or Enter) searches every folder kept on this device.
Rectangle {
    id: root
    objectName: "filterBar"

    required property DocumentsScreenState screenState

    signal closeRequested()
    // "Überall suchen": the cached listings of every folder.
    signal searchRequested(string text)

    function searchEverywhere() {
        if (field.text.trim() !== "")
            root.searchRequested(field.text)
    }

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
            // Enter looks beyond this folder, as the button beside does.
            Keys.onReturnPressed: root.searchEverywhere()
            Keys.onEnterPressed: root.searchEverywhere()
        }
        TextButton {
            objectName: "searchEverywhere"
            text: "Überall suchen"
            enabled: field.text.trim() !== ""
            onClicked: root.searchEverywhere()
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
