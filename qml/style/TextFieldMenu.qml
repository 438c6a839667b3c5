import QtQuick
import QtQuick.Templates as T
import Aktenhort

// The edit menu of a text field, with the toolkit's usual English commands.
// A masked field offers neither Cut nor Copy.
MaterialMenu {
    id: root

    required property Item field
    readonly property bool masked: field.echoMode !== TextInput.Normal
    readonly property bool hasSelection: field.selectionStart !== field.selectionEnd

    MenuEntry {
        text: "Cut"
        shortcutText: "Ctrl+X"
        enabled: !root.masked && !root.field.readOnly && root.hasSelection
        onTriggered: root.field.cut()
    }
    MenuEntry {
        text: "Copy"
        shortcutText: "Ctrl+C"
        enabled: !root.masked && root.hasSelection
        onTriggered: root.field.copy()
    }
    MenuEntry {
        text: "Paste"
        shortcutText: "Ctrl+V"
        enabled: !root.field.readOnly && root.field.canPaste
        onTriggered: root.field.paste()
    }
    MenuEntry {
        text: "Select All"
        shortcutText: "Ctrl+A"
        enabled: root.field.length > 0
        onTriggered: root.field.selectAll()
    }
}
