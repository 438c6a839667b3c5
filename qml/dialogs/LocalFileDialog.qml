import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// The product's own file dialog, where the desktop has none: the folder as
// an editable path, its folders and files, one file chosen (`multiple`
// off: Enter or a double click takes it at once) or several ticked.
// "Auswählen" emits `filesChosen` with the files' URLs in the order shown;
// every other way out is `cancelled`. It opens in the folder it was last
// left in, the home folder at first. With `saving` it asks where to save:
// a name field (a file of the list fills it in), "Speichern" emits
// `filesChosen` with that one URL, after a second press when it would
// replace a file.
MaterialDialog {
    id: root
    objectName: "localFileDialog"

    property bool multiple: false
    property bool saving: false
    // The name field's text when a save dialog opens.
    property string suggestedName
    // The name "Speichern" was pressed for once although a file has it.
    property string replacing
    // Why the name cannot be saved as it is.
    property string nameProblem
    // As the port hands them over: "Archive (*.zip *.gz)", none for any file.
    property var nameFilters: []
    // Why the typed path led nowhere.
    property string problem

    signal filesChosen(var urls)

    function start() {
        problem = ""
        replacing = ""
        nameField.text = suggestedName
        nameProblem = ""
        listing.multiple = multiple
        listing.nameFilters = nameFilters
        listing.open(FileDialogs.lastFolder)
        open()
    }

    // A row's activation: a folder is entered; a file is ticked or, with one
    // file wanted, chosen (and taken at once when `now`).
    function activate(row, now) {
        const entry = entries.itemAtIndex(row)
        if (!entry)
            return
        if (entry.isFolder) {
            listing.open(listing.folder + "/" + entry.name)
        } else if (saving) {
            nameField.text = entry.name
            if (now)
                confirm()
        } else if (multiple) {
            listing.setChosen(row, !entry.chosen)
        } else {
            listing.setChosen(row, true)
            if (now)
                confirm()
        }
    }

    function goUp() {
        if (!listing.atRoot)
            listing.openParent()
    }

    // Backspace (outside the path field) and Alt+Up lead to the folder above.
    function parentKey(event, inField) {
        if ((event.key === Qt.Key_Up && event.modifiers === Qt.AltModifier)
                || (!inField && event.key === Qt.Key_Backspace)) {
            event.accepted = true
            goUp()
        }
    }

    // A name that is one file name, not a path.
    readonly property bool nameUsable: {
        const name = nameField.text
        return name.trim() !== "" && name !== "." && name !== ".."
               && name.indexOf("/") < 0 && name.indexOf("\\") < 0
    }
    // Saving: a folder's name is refused, a file's replaced on the second press.
    function mayReplace() {
        const name = nameField.text
        const kind = listing.kindOf(name)
        if (kind === "folder") {
            nameProblem = "Hier gibt es schon einen Ordner „" + name + "“."
            return false
        }
        if (kind === "file" && replacing !== name) {
            replacing = name
            nameProblem = "„" + name + "“ gibt es hier schon. „Speichern“ ersetzt die Datei."
            return false
        }
        return true
    }

    title: saving ? "Speichern unter" : multiple ? "Dateien auswählen" : "Datei auswählen"
    confirmText: saving ? "Speichern" : "Auswählen"
    confirmEnabled: saving ? nameUsable : listing.chosenCount > 0
    mayConfirm: function() { return !root.saving || root.mayReplace() }
    preferredWidth: 560
    onOpened: {
        if (saving) {
            nameField.forceActiveFocus()
            nameField.selectAll()
        } else {
            entries.forceActiveFocus()
        }
    }
    onClosed: FileDialogs.lastFolder = listing.folder
    onConfirmed: filesChosen(saving ? [listing.urlOf(nameField.text)] : listing.chosenUrls())

    LocalFolderModel {
        id: listing
        onFolderChanged: {
            pathField.text = folder
            root.problem = ""
        }
        onLoaded: (row) => {
            entries.currentIndex = row
            if (row >= 0)
                entries.positionViewAtIndex(row, ListView.Contain)
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        IconButton {
            objectName: "parentFolderButton"
            iconName: "arrow_upward"
            toolTip: "Übergeordneter Ordner"
            enabled: !listing.atRoot
            // Tab goes from the path to the list; Backspace and Alt+Up do this.
            focusPolicy: Qt.NoFocus
            onClicked: root.goUp()
        }
        OutlinedTextField {
            id: pathField
            objectName: "folderPathField"
            label: "Ordner"
            Layout.fillWidth: true
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            Accessible.description: root.problem
            onAccepted: root.problem = listing.go(text)
            Keys.onPressed: (event) => root.parentKey(event, true)
        }
    }

    TypeText {
        objectName: "folderPathProblem"
        role: "bodySmall"
        visible: root.problem !== ""
        text: root.problem
        Layout.fillWidth: true
        Layout.topMargin: -12
        leftPadding: 56
        wrapMode: Text.Wrap
        color: Theme.error
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: 360

        ListView {
            id: entries
            objectName: "folderEntries"
            anchors.fill: parent
            model: listing
            clip: true
            currentIndex: -1
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: "Inhalt des Ordners"

            Keys.onPressed: (event) => {
                if ((event.key === Qt.Key_Home || event.key === Qt.Key_End) && count > 0) {
                    event.accepted = true
                    currentIndex = event.key === Qt.Key_Home ? 0 : count - 1
                    positionViewAtIndex(currentIndex, ListView.Contain)
                } else {
                    root.parentKey(event, false)
                }
            }
            onActiveFocusChanged: {
                if (activeFocus && currentIndex < 0 && count > 0)
                    currentIndex = 0
            }
            // With one file wanted, the file under the cursor is the choice.
            onCurrentIndexChanged: {
                if (!root.multiple && !root.saving && currentIndex >= 0)
                    listing.setChosen(currentIndex, true)
            }

            delegate: T.ItemDelegate {
                id: entry
                required property int index
                required property string name
                required property bool isFolder
                required property string sizeText
                required property string accessibleName
                required property bool chosen

                width: ListView.view.width
                implicitHeight: 56
                leftPadding: 16
                rightPadding: 16
                spacing: 16
                hoverEnabled: true
                // One Tab stop for the whole list; the arrows move inside.
                focusPolicy: Qt.ClickFocus

                Accessible.role: Accessible.ListItem
                Accessible.name: accessibleName
                Accessible.checkable: root.multiple && !isFolder
                Accessible.checked: root.multiple && chosen
                Accessible.selected: chosen

                onClicked: {
                    entries.currentIndex = index
                    if (isFolder || root.multiple || root.saving)
                        root.activate(index, false)
                }
                onDoubleClicked: {
                    if (!isFolder && !root.multiple)
                        root.activate(index, true)
                }
                Keys.onReturnPressed: root.activate(index, true)
                Keys.onEnterPressed: root.activate(index, true)

                contentItem: ListRowContent {
                    spacing: entry.spacing
                    title: entry.name
                    leadingIcon: entry.isFolder ? "folder" : "description"

                    TypeText {
                        role: "bodyMedium"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !entry.isFolder
                        text: entry.sizeText
                        rightPadding: root.multiple ? 16 : 0
                        color: Theme.onSurfaceVariant
                        Accessible.ignored: true
                    }
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.multiple && !entry.isFolder
                        name: entry.chosen ? "check_box" : "check_box_outline_blank"
                        color: entry.chosen ? Theme.primary : Theme.onSurfaceVariant
                    }
                }

                background: Item {
                    Rectangle {
                        anchors.fill: parent
                        visible: entry.chosen
                        color: Theme.secondaryContainer
                    }
                    ListRowBackground {
                        anchors.fill: parent
                        control: entry
                    }
                    // The arrows move the current row without a visual focus
                    // reason, so the ring follows the list's focus instead.
                    Rectangle {
                        anchors.fill: parent
                        color: "transparent"
                        border.width: 3
                        border.color: Theme.secondary
                        visible: entry.ListView.isCurrentItem && entries.activeFocus
                                 && !entry.visualFocus
                    }
                }
            }
        }

        TypeText {
            objectName: "folderMessage"
            role: "bodyMedium"
            anchors.centerIn: parent
            width: parent.width
            visible: text !== ""
            text: listing.message
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        CircularProgress {
            anchors.centerIn: parent
            // Only for reads that take a while: a quick one would flash it.
            visible: listing.loading && slowRead.shown
            Accessible.name: "Ordner wird gelesen"

            Timer {
                id: slowRead
                property bool shown: false
                interval: 300
                running: listing.loading
                onRunningChanged: shown = false
                onTriggered: shown = true
            }
        }
    }

    OutlinedTextField {
        id: nameField
        objectName: "saveNameField"
        visible: root.saving
        label: "Dateiname"
        Layout.fillWidth: true
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        Accessible.description: root.nameProblem
        onTextChanged: root.nameProblem = ""
        onAccepted: root.confirm()
    }

    TypeText {
        objectName: "saveNameProblem"
        role: "bodySmall"
        visible: root.saving && root.nameProblem !== ""
        text: root.nameProblem
        Layout.fillWidth: true
        Layout.topMargin: -12
        wrapMode: Text.Wrap
        color: Theme.error
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
