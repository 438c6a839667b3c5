import QtQuick
import QtQuick.Templates as T
import Aktenhort

// "Sortieren": the order of the cards and its direction, the chosen ones
// ticked. The direction means nothing for the server's order.
MaterialMenu {
    id: root
    objectName: "sortMenu"

    required property DocumentsScreenState screenState

    // The chosen order, for the list to keep its focused card.
    signal sortRequested(string key, bool descending)

    title: "Sortieren"
    entryWidth: 220

    component KeyEntry: MenuEntry {
        required property string key
        choice: true
        chosen: root.screenState.sortKey === key
        onTriggered: root.sortRequested(key, root.screenState.sortDescending)
    }
    component DirectionEntry: MenuEntry {
        required property bool descending
        choice: true
        enabled: root.screenState.sortKey !== "server"
        chosen: enabled && root.screenState.sortDescending === descending
        onTriggered: root.sortRequested(root.screenState.sortKey, descending)
    }

    KeyEntry { objectName: "sortServer"; text: "Wie vom Server"; key: "server" }
    KeyEntry { objectName: "sortName"; text: "Name"; key: "name" }
    KeyEntry { objectName: "sortDate"; text: "Datum"; key: "date" }
    KeyEntry { objectName: "sortSize"; text: "Größe"; key: "size" }
    T.MenuSeparator {
        topPadding: 8
        bottomPadding: 8
        contentItem: Rectangle {
            implicitWidth: root.entryWidth
            implicitHeight: 1
            color: Theme.outlineVariant
        }
    }
    DirectionEntry { objectName: "sortAscending"; text: "Aufsteigend"; descending: false }
    DirectionEntry { objectName: "sortDescending"; text: "Absteigend"; descending: true }
}
