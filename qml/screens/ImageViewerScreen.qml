import QtQuick
import QtQuick.Layouts
import Aktenhort

// The picture viewer: a black full-window page with the document's name in
// a black title bar and the picture centred below, fitted into the page and
// never enlarged beyond its own size. Dragging moves it; the mouse wheel,
// a pinch and Ctrl + "+" / "-" / "0" zoom between half and four times that
// first size. It changes nothing.
//
//   property string filePath   the local file to show
//   property string title      the title bar's text (the file's name)
//   signal closed()            the back control ("Back"), Escape, Alt+Left
//                              or the mouse's back button
//   readonly property real zoom          1 = the first, fitted size
//   readonly property bool loading       the picture is still being read
//   readonly property bool failed        it cannot be shown; the page says why
Rectangle {
    id: root
    objectName: "imageViewerScreen"

    property string filePath
    property string title

    signal closed()

    readonly property real minimumZoom: 0.5
    readonly property real maximumZoom: 4
    readonly property real zoom: view.zoom
    readonly property bool loading: picture.status === Image.Loading
    readonly property bool failed: filePath === "" || picture.status === Image.Error

    color: "black"

    Accessible.role: Accessible.Pane
    Accessible.name: title

    onFailedChanged: {
        if (failed)
            file.diagnose()
    }
    Component.onCompleted: {
        if (failed)
            file.diagnose()
    }

    PictureFile {
        id: file
        path: root.filePath
    }

    Shortcut {
        sequences: ["Esc", "Alt+Left", "Back"]
        enabled: root.visible
        onActivated: root.closed()
    }
    Shortcut {
        sequences: [StandardKey.ZoomIn, "Ctrl+="]
        enabled: root.visible
        onActivated: view.zoomBy(1.25, view.width / 2, view.height / 2)
    }
    Shortcut {
        sequence: StandardKey.ZoomOut
        enabled: root.visible
        onActivated: view.zoomBy(0.8, view.width / 2, view.height / 2)
    }
    Shortcut {
        sequence: "Ctrl+0"
        enabled: root.visible
        onActivated: view.reset()
    }

    Rectangle {
        id: bar
        objectName: "viewerTitleBar"
        width: parent.width
        height: 64
        color: "black"
        z: 1

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 4

            // The toolkit's own back control: its tooltip stays English.
            IconButton {
                objectName: "viewerBackButton"
                iconName: "arrow_back"
                iconColor: "white"
                toolTip: "Back"
                onClicked: root.closed()
            }
            TypeText {
                objectName: "viewerTitle"
                role: "titleLarge"
                text: root.title
                color: "white"
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    Item {
        id: view
        objectName: "viewerArea"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true

        property real zoom: 1
        // Offset of the picture's centre from the area's centre.
        property real panX: 0
        property real panY: 0

        // The first size: the whole picture in view, at most its own size.
        readonly property real fit: picture.implicitWidth > 0 && picture.implicitHeight > 0
            ? Math.min(1, width / picture.implicitWidth, height / picture.implicitHeight) : 1
        readonly property real shownWidth: picture.implicitWidth * fit * zoom
        readonly property real shownHeight: picture.implicitHeight * fit * zoom

        function clampPan() {
            const maxX = Math.max(0, (shownWidth - width) / 2)
            const maxY = Math.max(0, (shownHeight - height) / 2)
            panX = Math.max(-maxX, Math.min(maxX, panX))
            panY = Math.max(-maxY, Math.min(maxY, panY))
        }

        // Zooms by `factor`, keeping the point (x, y) of the area in place.
        function zoomBy(factor, x, y) {
            const next = Math.max(root.minimumZoom, Math.min(root.maximumZoom, zoom * factor))
            if (next === zoom || root.failed)
                return
            const cx = x - width / 2, cy = y - height / 2
            panX = cx - (cx - panX) * next / zoom
            panY = cy - (cy - panY) * next / zoom
            zoom = next
            clampPan()
        }

        function reset() {
            zoom = 1
            panX = 0
            panY = 0
        }

        onWidthChanged: clampPan()
        onHeightChanged: clampPan()

        Image {
            id: picture
            objectName: "picture"
            source: file.url
            asynchronous: true
            cache: false
            autoTransform: true
            smooth: true
            mipmap: true
            // Keeps the texture within what graphics hardware takes.
            sourceSize.width: 8192
            sourceSize.height: 8192
            width: view.shownWidth
            height: view.shownHeight
            x: (view.width - width) / 2 + view.panX
            y: (view.height - height) / 2 + view.panY
            visible: status === Image.Ready
            onStatusChanged: if (status === Image.Ready) view.reset()

            Accessible.role: Accessible.Graphic
            Accessible.name: root.title
        }

        DragHandler {
            id: drag
            target: null
            enabled: picture.status === Image.Ready
            property real startX: 0
            property real startY: 0
            onActiveChanged: {
                if (active) {
                    startX = view.panX
                    startY = view.panY
                }
            }
            onTranslationChanged: {
                if (!active)
                    return
                view.panX = startX + translation.x
                view.panY = startY + translation.y
                view.clampPan()
            }
        }

        PinchHandler {
            target: null
            enabled: picture.status === Image.Ready
            property real last: 1
            onActiveChanged: last = 1
            onActiveScaleChanged: {
                if (!active || last <= 0)
                    return
                view.zoomBy(activeScale / last, centroid.position.x, centroid.position.y)
                last = activeScale
            }
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.BackButton
            onClicked: root.closed()
            onWheel: (wheel) => {
                const steps = wheel.angleDelta.y / 120
                if (steps !== 0)
                    view.zoomBy(Math.pow(1.25, steps), wheel.x, wheel.y)
            }
        }

        CircularProgress {
            objectName: "viewerProgress"
            anchors.centerIn: parent
            size: 48
            color: "white"
            visible: root.loading
            Accessible.name: "Das Bild wird geladen."
        }

        ColumnLayout {
            objectName: "viewerError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            spacing: 12
            visible: root.failed

            Accessible.role: Accessible.AlertMessage
            Accessible.name: errorTitle.text + " " + errorReason.text

            Icon {
                name: "broken_image"
                size: 48
                color: "#BDBDBD"
                Layout.alignment: Qt.AlignHCenter
            }
            TypeText {
                id: errorTitle
                objectName: "viewerErrorTitle"
                role: "bodyLarge"
                text: "Das Bild kann nicht angezeigt werden."
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Accessible.ignored: true
            }
            TypeText {
                id: errorReason
                objectName: "viewerErrorReason"
                role: "bodyMedium"
                text: file.problem
                visible: text !== ""
                color: "#BDBDBD"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Accessible.ignored: true
            }
        }
    }
}
