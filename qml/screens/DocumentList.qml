import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// The listing area: the cards, built as they scroll into view, with
// pull-to-refresh; or, without cards, the progress indicator, the failure
// text or the empty-folder note.
Item {
    id: root
    objectName: "documentList"

    required property DocumentsScreenState screenState
    // Room kept free under the last card for the floating button.
    property real bottomSpace: 88

    signal activated(int row)
    signal longPressed(int row)
    signal historyRequested(int row)
    signal deleteRequested(int row)
    signal menuRequested(Item card, Item item, real x, real y)

    readonly property alias view: list
    function focusList() { list.forceActiveFocus() }

    // Below this width a card's buttons fold into its "Weitere Aktionen".
    readonly property bool narrow: width < 480

    // A new order; the card that was current stays current (and focused,
    // when the list has the focus), wherever it lands.
    function sortBy(key, descending) {
        const current = list.currentItem
        const kind = current ? current.kind : ""
        const id = current ? current.entryId : -1
        root.screenState.setSort(key, descending)
        if (!current)
            return
        const row = root.screenState.rowOfEntry(kind, id)
        if (row < 0)
            return
        list.currentIndex = row
        list.positionViewAtIndex(row, ListView.Contain)
    }

    // A search result's document: shown and focused once its folder is there.
    Connections {
        target: root.screenState
        function onListStateChanged() {
            const id = root.screenState.focusDocumentId
            if (id < 0 || root.screenState.listState !== "list")
                return
            const row = root.screenState.rowOfDocument(id)
            root.screenState.documentFocused()
            if (row < 0)
                return
            list.currentIndex = row
            list.positionViewAtIndex(row, ListView.Center)
            list.forceActiveFocus()
        }
    }

    // What a pull drags: the cards, or the area without them.
    readonly property Flickable puller: list.visible ? list : blank
    function pulled(area) {
        if (area.pullDistance > 72) {
            area.pulledToRefresh = true
            root.screenState.refresh()
        }
    }

    // A screen that opens with its cards builds no indicator.
    KeptLoader {
        anchors.centerIn: parent
        needed: root.screenState.listState === "loading" && !blank.pulledToRefresh
        sourceComponent: CircularProgress {
            objectName: "listProgress"
            size: 48
            Accessible.name: "Wird geladen"
        }
    }

    EmptyState {
        objectName: "errorState"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        visible: root.screenState.listState === "error"
        iconName: "cloud_off"
        text: root.screenState.error
    }

    EmptyState {
        objectName: "emptyState"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        visible: root.screenState.listState === "empty"
        iconName: "folder_off"
        text: "Dieser Ordner ist leer."
    }

    // Without cards the area can still be pulled to refresh.
    Flickable {
        id: blank
        objectName: "blankArea"
        anchors.fill: parent
        visible: !list.visible
        contentWidth: width
        contentHeight: height
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        readonly property real pullDistance: Math.max(0, -contentY)
        property bool pulledToRefresh: false
        onDragEnded: root.pulled(blank)
    }

    ListView {
        id: list
        objectName: "cardList"
        anchors.fill: parent
        visible: root.screenState.listState === "list"
        model: root.screenState.listing
        spacing: 8
        topMargin: 8
        bottomMargin: root.bottomSpace
        // Cards at most 760 px wide, centred in a wide window.
        readonly property real sideMargin: width > 784 ? Math.round((width - 760) / 2) : 12
        clip: true
        focus: true
        keyNavigationEnabled: true
        boundsBehavior: Flickable.DragOverBounds
        reuseItems: true
        cacheBuffer: 320
        Accessible.role: Accessible.List
        Accessible.name: root.screenState.title

        // Focus coming to the list lands on a card, the first one after a
        // reload; so do the first cards coming to a list that has the focus.
        function landOnACard() {
            if (activeFocus && currentIndex < 0 && count > 0)
                currentIndex = 0
        }
        onActiveFocusChanged: landOnACard()
        onCountChanged: landOnACard()

        // Pull-to-refresh: dragged down far enough at the top, then let go.
        readonly property real pullDistance: Math.max(0, -(contentY + topMargin))
        property bool pulledToRefresh: false
        onDragEnded: root.pulled(list)

        delegate: EntryCard {
            width: ListView.view.width
            sideMargin: ListView.view.sideMargin
            narrow: root.narrow
            focus: ListView.isCurrentItem
            onActivated: (row) => root.activated(row)
            onLongPressed: (row) => root.longPressed(row)
            onHistoryRequested: (row) => root.historyRequested(row)
            onDeleteRequested: (row) => root.deleteRequested(row)
            onMenuRequested: (card, item, x, y) => root.menuRequested(card, item, x, y)
        }

        T.ScrollBar.vertical: T.ScrollBar {
            id: scrollBar
            policy: list.contentHeight > list.height ? T.ScrollBar.AsNeeded : T.ScrollBar.AlwaysOff
            padding: 2
            contentItem: Rectangle {
                implicitWidth: 6
                radius: 3
                color: Theme.outline
                opacity: scrollBar.active ? 0.6 : 0
                Behavior on opacity { NumberAnimation { duration: 150 } }
            }
        }
    }

    // The refresh indicator of a pull: follows the finger, then stays until
    // the load has ended.
    Rectangle {
        id: pullIndicator
        objectName: "pullIndicator"
        readonly property bool refreshing: root.puller.pulledToRefresh && root.screenState.loading
        visible: root.puller.pullDistance > 8 || refreshing
        width: 40
        height: 40
        radius: 20
        x: Math.round((parent.width - width) / 2)
        y: refreshing ? 16 : Math.min(root.puller.pullDistance, 96) - height / 2
        color: Theme.surfaceContainerHigh
        KeptLoader {
            anchors.centerIn: parent
            needed: pullIndicator.visible
            sourceComponent: CircularProgress {
                size: 24
                value: pullIndicator.refreshing ? -1 : Math.min(1, root.puller.pullDistance / 72)
            }
        }
        onRefreshingChanged: {
            if (!refreshing) {
                list.pulledToRefresh = false
                blank.pulledToRefresh = false
            }
        }
    }
}
