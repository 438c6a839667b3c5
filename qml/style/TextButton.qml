import QtQuick
import Aktenhort

// Material 3 text button; see MaterialButton for its properties.
MaterialButton {
    variant: "text"
}
