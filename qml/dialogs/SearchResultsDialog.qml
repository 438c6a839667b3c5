import QtQuick
import QtQuick.Layouts
import Aktenhort

// "Überall suchen": the documents of every folder listing kept on this
// device whose name or description holds the text. A row (click, Enter or
// Space) opens the document's folder with the document focused.
MaterialDialog {
    id: root
    objectName: "searchResultsDialog"

    required property DocumentsScreenState screenState
    readonly property SearchResults results: screenState.searchResults

    signal resultChosen(int row)

    title: "Suchergebnisse"
    confirmText: ""
    cancelText: "Schließen"
    preferredWidth: 520

    onOpened: list.forceActiveFocus()

    Text {
        objectName: "searchSummary"
        text: root.results.searching ? "Suche …"
              : root.results.count === 0 ? "Nichts gefunden für „" + root.results.query + "“."
              : root.results.count + (root.results.count === 1 ? " Dokument" : " Dokumente")
                + " für „" + root.results.query + "“ in den gespeicherten Ordnern"
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ListView {
        id: list
        objectName: "searchResults"
        model: root.results
        clip: true
        focus: true
        keyNavigationEnabled: true
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 360)
        Accessible.role: Accessible.List
        Accessible.name: "Suchergebnisse"
        delegate: ListRow {
            required property int index
            required property string name
            required property string place
            width: ListView.view.width
            title: name
            subtitle: place !== "" ? "in " + place : ""
            leadingIcon: "description"
            focus: ListView.isCurrentItem
            Keys.onSpacePressed: (event) => activateFromKey(event)
            onClicked: {
                root.close()
                root.resultChosen(index)
            }
        }
    }
}
