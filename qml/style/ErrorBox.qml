import QtQuick
import QtQuick.Layouts
import Aktenhort

// A failure shown in place: the error container colours, an error symbol
// and the text, wrapped.
Rectangle {
    id: root

    property string text

    radius: 12
    color: Theme.errorContainer
    implicitWidth: 320
    implicitHeight: row.implicitHeight + 24

    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 12

        Icon {
            name: "error_outline"
            size: 20
            color: Theme.onErrorContainer
            Layout.alignment: Qt.AlignTop
        }
        TypeText {
            role: "bodyMedium"
            text: root.text
            wrapMode: Text.Wrap
            color: Theme.onErrorContainer
            Layout.fillWidth: true
            Accessible.ignored: true
        }
    }
}
