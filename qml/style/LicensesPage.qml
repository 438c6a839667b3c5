import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// The toolkit's licences page: every library and font the product ships,
// each opening its full licence text. Like the about dialog's actions it
// speaks the toolkit's English ("Licenses", "Back").
//
//   signal closed()       the back control, Escape, Alt+Left or the mouse's
//                         back button on the list; on a licence text they
//                         return to the list first
//   function showList()   back to the list, e.g. before showing it again
//   readonly property int shownIndex   the row whose text is shown, or -1
Rectangle {
    id: root

    signal closed()

    readonly property int shownIndex: m_shown

    property int m_shown: -1
    property string m_shownName

    function showList() {
        m_shown = -1
    }

    function showText(index, name) {
        m_shownName = name
        m_shown = index
        licenseText.positionViewAtBeginning()
        root.forceActiveFocus()
    }

    function back() {
        if (m_shown >= 0)
            showList()
        else
            closed()
    }

    color: Theme.surface
    focus: true

    Accessible.role: Accessible.Pane
    Accessible.name: heading.text

    // Escape would otherwise close the about dialog underneath at once.
    Keys.onShortcutOverride: (event) => event.accepted = event.key === Qt.Key_Escape
    Keys.onEscapePressed: back()
    Keys.onBackPressed: back()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Left && (event.modifiers & Qt.AltModifier)) {
            event.accepted = true
            back()
        } else if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown) {
            event.accepted = true
            scrollText((event.key === Qt.Key_PageUp ? -1 : 1) * (licenseText.height - 40))
        }
    }

    LicenseListModel {
        id: licenses
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: root.back()
    }

    Rectangle {
        id: bar
        width: parent.width
        height: 64
        color: Theme.surface
        z: 1

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 4

            IconButton {
                objectName: "licensesBackButton"
                iconName: "arrow_back"
                toolTip: "Back"
                onClicked: root.back()
            }
            TypeText {
                id: heading
                objectName: "licensesTitle"
                role: "titleLarge"
                text: root.m_shown >= 0 ? root.m_shownName : "Licenses"
                color: Theme.onSurface
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    ListView {
        id: list
        objectName: "licensesList"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: root.m_shown < 0
        clip: true
        model: licenses
        boundsBehavior: Flickable.StopAtBounds

        delegate: ListRow {
            required property int index
            required property string name
            required property string license

            objectName: "license:" + name
            width: ListView.view.width
            title: name
            subtitle: license
            leadingIcon: "description"
            onClicked: root.showText(index, name)
        }

        T.ScrollBar.vertical: ScrollBar {}
    }

    ListView {
        id: licenseText
        objectName: "licenseText"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: root.m_shown >= 0
        clip: true
        model: root.m_shown >= 0 ? licenses.paragraphs(root.m_shown) : []
        boundsBehavior: Flickable.StopAtBounds
        topMargin: 8
        bottomMargin: 24
        spacing: 12

        delegate: TypeText {
            required property string modelData

            role: "bodyMedium"
            width: ListView.view.width
            leftPadding: 24
            rightPadding: 24
            text: modelData
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData
        }

        T.ScrollBar.vertical: ScrollBar {}
    }

    // Keys scroll the text as they would a document.
    Keys.onUpPressed: scrollText(-40)
    Keys.onDownPressed: scrollText(40)
    function scrollText(delta) {
        if (!licenseText.visible)
            return
        const top = licenseText.originY - licenseText.topMargin
        const bottom = licenseText.originY + licenseText.contentHeight + licenseText.bottomMargin
                       - licenseText.height
        licenseText.contentY = Math.max(top, Math.min(licenseText.contentY + delta, bottom))
    }
}
