import QtQuick
import QtQuick.Layouts
import Aktenhort

// The signed-in main screen: top bar, beta notice, the cards of the current
// folder and the "Hochladen" button. Its state does the work; this file
// draws it, answers the state's questions with dialogs and forwards gestures.
FocusScope {
    id: root
    objectName: "documentsScreen"

    property alias session: documents.session
    readonly property alias screenState: documents

    signal signedOut()
    signal signInRequested(string serverAddress)
    signal pictureRequested(string filePath, string title, var closed)

    DocumentsScreenState {
        id: documents
        objectName: "documentsState"
        uiPort: port
        onSignedOut: root.signedOut()
        onSignInRequested: (serverAddress) => root.signInRequested(serverAddress)
    }

    QmlUiPort { id: port }

    DialogHost {
        id: dialogs
        port: port
        onPictureRequested: (filePath, title, closed) => root.pictureRequested(filePath, title, closed)
    }

    // Made on first use, so that the screen comes up fast.
    Loader {
        id: about
        active: false
        sourceComponent: AboutDialog {
            objectName: "aboutDialog"
            iconSource: "qrc:/qt/qml/Aktenhort/icons/aktenhort-256.png"
            body: documents.aboutText
            extraActionText: "Lokale Daten löschen"
            onExtraActionClicked: {
                close()
                documents.clearLocalData()
            }
        }
    }
    function showAbout() {
        about.active = true
        about.item.open()
    }

    // Up one level, or nothing at the root.
    function goUp() {
        if (filtering) {
            closeFilter()
            return
        }
        documents.goUp()
    }

    property bool filtering: false
    function openFilter() {
        filtering = true
        filterBar.focusField()
    }
    function closeFilter() {
        documents.filterText = ""
        filtering = false
        list.focusList()
    }
    Connections {
        target: documents
        function onFolderChanged() { root.filtering = false }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        DocumentsTopBar {
            id: topBar
            Layout.fillWidth: true
            screenState: documents
            onBackRequested: root.goUp()
            onNewFolderRequested: root.createFolder()
            onInfoRequested: root.showAbout()
            onSortRequested: (button) => root.part("sort").popup(button, 0, button.height)
        }

        UploadProgress {
            Layout.fillWidth: true
            queue: documents.session ? documents.session.uploads : null
        }
        UploadProgress {
            objectName: "offlineFolderProgress"
            Layout.fillWidth: true
            queue: documents.offlineFolders
        }

        FilterBar {
            id: filterBar
            Layout.fillWidth: true
            visible: root.filtering
            screenState: documents
            onCloseRequested: root.closeFilter()
            onSearchRequested: (text) => {
                documents.searchEverywhere(text)
                root.part("search").open()
            }
        }

        SignInExpiredBanner {
            Layout.fillWidth: true
            visible: documents.signInExpired
            showsCachedEntries: documents.listing.totalCount > 0
            onSignInAgain: documents.signInAgain()
        }

        BetaBanner {
            Layout.fillWidth: true
        }

        DocumentList {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            screenState: documents
            onActivated: (row) => documents.activate(row)
            onLongPressed: (row) => root.entryLongPressed(row)
            onHistoryRequested: (row) => root.showHistory(row)
            onDeleteRequested: (row) => root.deleteEntry(row)
            onMenuRequested: (card, item, x, y) => root.part("card").show(card, item, x, y)
        }
    }

    // The menus and the search results, each made when first opened: a
    // screen that opens with its cards builds none of them.
    property var made: ({})
    function part(name) {
        if (!made[name])
            made[name] = parts[name].createObject(root)
        return made[name]
    }
    readonly property var parts: ({ card: cardMenu, sort: sortMenu, search: searchDialog })

    Component {
        id: cardMenu
        CardMenu {
            screenState: documents
            onOpenRequested: (row) => documents.activate(row)
            onHistoryRequested: (row) => root.showHistory(row)
            onDeleteRequested: (row) => root.deleteEntry(row)
        }
    }
    Component {
        id: sortMenu
        SortMenu {
            screenState: documents
            onSortRequested: (key, descending) => list.sortBy(key, descending)
        }
    }
    Component {
        id: searchDialog
        SearchResultsDialog {
            screenState: documents
            onResultChosen: (row) => {
                root.closeFilter()
                documents.openSearchResult(row)
            }
        }
    }

    FloatingActionButton {
        objectName: "uploadButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        iconName: "upload"
        text: "Hochladen"
        enabled: !documents.offline
        onClicked: root.upload()
    }

    function createFolder() {
        if (!documents.offline)
            documents.createFolder()
    }
    function upload() {
        if (!documents.offline)
            documents.upload()
    }
    function showHistory(row) { documents.showHistory(row) }
    function deleteEntry(row) { documents.deleteEntry(row) }
    function entryLongPressed(row) { documents.longPress(row) }

    // Files dragged from the desktop: the upload without chooser and file
    // dialog. Only while the server is reachable, as the button.
    DropArea {
        id: drop
        objectName: "uploadDropArea"
        anchors.fill: parent
        enabled: !documents.offline
        keys: ["text/uri-list"]
        onDropped: (event) => {
            if (!event.hasUrls)
                return
            event.acceptProposedAction()
            documents.uploadDropped(event.urls)
        }
    }
    Rectangle {
        objectName: "dropHint"
        anchors.fill: parent
        visible: drop.containsDrag
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08)
        border.width: 2
        border.color: Theme.primary
        radius: 12
        TypeText {
            role: "titleMedium"
            anchors.centerIn: parent
            text: "Zum Hochladen loslassen"
            color: Theme.primary
        }
    }

    // Keyboard: the window's back request (Escape, Alt+Left, the mouse's back
    // button) and Backspace go up a level; F5 and Ctrl+R refresh. Only while
    // the screen is shown: a screen over it (the picture viewer) has its own.
    Shortcut {
        sequences: ["Esc", "Alt+Left", "Backspace"]
        enabled: root.visible && (!documents.atRoot || root.filtering)
        onActivated: root.goUp()
    }
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: root.visible
        onActivated: documents.refresh()
    }
    Shortcut {
        sequence: "Ctrl+F"
        enabled: root.visible
        onActivated: root.openFilter()
    }
    Shortcut {
        sequence: "Ctrl+N"
        enabled: root.visible && !documents.offline
        onActivated: root.createFolder()
    }
    Shortcut {
        sequence: "Ctrl+U"
        enabled: root.visible && !documents.offline
        onActivated: root.upload()
    }
    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: root.goUp()
    }

    // Job summaries with failed files: "Details" and "Erneut versuchen".
    JobSummaries {
        port: port
        notices: dialogs
    }
}
