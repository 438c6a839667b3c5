import QtQuick
import Aktenhort

// Material 3 outlined button; see MaterialButton for its properties.
MaterialButton {
    variant: "outlined"
}
