import QtQuick
import Aktenhort

// A card's actions in one menu (right click, the Menu key, Shift+F10, and
// "Weitere Aktionen" in a narrow window), each enabled as the card itself
// allows it: open, save a copy, versions, keeping a folder offline or
// freeing its copies, delete.
MaterialMenu {
    id: root
    objectName: "cardMenu"

    required property DocumentsScreenState screenState
    // The EntryCard the menu is for, with its roles.
    property Item card: null
    readonly property int row: card ? card.index : -1
    readonly property bool folder: card !== null && card.isFolder
    readonly property bool online: !screenState.offline

    signal openRequested(int row)
    signal historyRequested(int row)
    signal deleteRequested(int row)

    function show(entryCard, item, x, y) {
        card = entryCard
        // Just beside the pointer: the release of a right click must not
        // land on an entry and choose it.
        popup(item, x + 2, y + 2)
    }

    entryWidth: 300
    // Keyboard users go on from the card they came from.
    onClosed: if (card) card.forceActiveFocus()
    // What screen readers call the menu.
    title: card ? "Aktionen für „" + card.name + "“" : ""

    MenuEntry {
        objectName: "menuOpen"
        text: "Öffnen"
        enabled: root.card !== null && root.card.tapEnabled
        onTriggered: root.openRequested(root.row)
    }
    MenuEntry {
        objectName: "menuSaveAs"
        text: "Speichern unter …"
        visible: root.card !== null && !root.folder
        // Offline only a document kept here can be saved.
        enabled: root.card !== null && root.card.tapEnabled
                 && (root.online || root.card.downloaded)
        onTriggered: root.screenState.saveAs(root.row)
    }
    MenuEntry {
        objectName: "menuHistory"
        text: "Versionsverlauf"
        visible: root.card !== null && !root.folder
        enabled: root.card !== null && root.card.historyAvailable
        onTriggered: root.historyRequested(root.row)
    }
    MenuEntry {
        objectName: "menuKeepOffline"
        text: "Offline verfügbar machen"
        visible: root.folder && !root.card.keptOffline
        enabled: root.online && !root.screenState.offlineFolders.active
        onTriggered: root.screenState.keepOffline(root.row, false)
    }
    MenuEntry {
        objectName: "menuKeepOfflineWithSubfolders"
        text: "Mit Unterordnern offline verfügbar machen"
        visible: root.folder && !root.card.keptOffline
        enabled: root.online && !root.screenState.offlineFolders.active
        onTriggered: root.screenState.keepOffline(root.row, true)
    }
    MenuEntry {
        objectName: "menuRemoveCopies"
        text: "Offline-Kopien entfernen"
        visible: root.folder && root.card.keptOffline
        onTriggered: root.screenState.removeOfflineCopies(root.row)
    }
    MenuEntry {
        objectName: "menuDelete"
        text: "Löschen"
        enabled: root.card !== null
                 && (root.folder ? root.card.longPressEnabled : root.card.deleteAvailable)
        onTriggered: root.deleteRequested(root.row)
    }
}
