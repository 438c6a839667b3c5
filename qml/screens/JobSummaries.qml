import QtQuick
import Aktenhort

// Summaries of jobs with failed files: the notice with "Details", which
// opens the list of failures; their dialog answers whether to try again. A
// summary that goes without "Details" (its time ran out, another notice
// took its place) answers nothing.
Item {
    id: root

    required property QmlUiPort port
    // Whatever gives the screen's notice bar: notices.noticeBar().
    required property var notices

    property int pendingId: -1
    property var pendingFailures: []
    property UploadFailuresDialog dialog: null

    function dismissed() {
        const id = pendingId
        pendingId = -1
        if (id >= 0)
            port.answer(id, null)
    }

    function showDetails() {
        const id = pendingId
        pendingId = -1
        if (id < 0)
            return
        if (!dialog)
            dialog = dialogComponent.createObject(root, { port: root.port })
        dialog.ask(id, pendingFailures)
    }

    Connections {
        target: root.port
        function onSummaryRequested(requestId, text, failures) {
            const bar = root.notices.noticeBar()
            // Whatever is on the bar goes first, answering its own request.
            bar.showWithAction(text, "Details")
            root.pendingId = requestId
            root.pendingFailures = failures
            bars.target = bar
        }
    }

    Connections {
        id: bars
        target: null
        function onActionTriggered() { root.showDetails() }
        function onActionDismissed() { root.dismissed() }
    }

    Component {
        id: dialogComponent
        UploadFailuresDialog {}
    }
}
