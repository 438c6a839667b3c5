import QtQuick
import QtQuick.Layouts
import Aktenhort

// The beta notice above the listing: nothing until the stored flag is read,
// then a strip in the primary container colours unless it was dismissed.
Rectangle {
    id: root
    objectName: "betaBanner"

    BetaBannerState {
        id: banner
        objectName: "betaBannerState"
    }

    visible: banner.visible
    implicitHeight: visible ? 40 : 0
    color: Theme.primaryContainer

    Accessible.role: Accessible.Notification
    Accessible.name: notice.text

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 4
        spacing: 12

        Icon {
            name: "info"
            size: 18
            color: Theme.onPrimaryContainer
        }
        TypeText {
            id: notice
            role: "labelLarge"
            text: "Beta – wir entwickeln diese App ständig weiter."
            color: Theme.onPrimaryContainer
            elide: Text.ElideRight
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        IconButton {
            objectName: "betaBannerClose"
            iconName: "close"
            iconColor: Theme.onPrimaryContainer
            toolTip: "Ausblenden"
            implicitWidth: 32
            implicitHeight: 32
            padding: 6
            onClicked: banner.dismiss()
        }
    }
}
