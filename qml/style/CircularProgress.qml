import QtQuick
import QtQuick.Shapes
import Aktenhort

// Material 3 circular progress indicator. Indeterminate (the default): an
// arc that grows, shrinks from its tail and keeps turning. With `value`
// between 0 and 1: a track and an arc for that share, from the top.
Item {
    id: root

    property real size: 48
    property color color: Theme.primary
    property real strokeWidth: Math.max(2, Math.round(size / 12))
    property real value: -1
    readonly property bool determinate: value >= 0
    // Keeps turning inside a disabled control (a busy button is disabled).
    readonly property bool running: visible && !determinate

    implicitWidth: size
    implicitHeight: size

    Accessible.role: Accessible.ProgressBar

    Shape {
        visible: root.determinate
        anchors.fill: parent
        layer.enabled: visible
        layer.samples: 4

        ShapePath {
            strokeColor: Theme.surfaceContainerHighest
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: (root.width - root.strokeWidth) / 2
                radiusY: (root.height - root.strokeWidth) / 2
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: (root.width - root.strokeWidth) / 2
                radiusY: (root.height - root.strokeWidth) / 2
                startAngle: -90
                sweepAngle: Math.max(0, Math.min(1, root.value)) * 360
            }
        }
    }

    Shape {
        id: shape
        visible: !root.determinate

        property real head: 0   // start of the arc, degrees
        property real sweep: 10 // length of the arc, degrees
        property real base: 0   // where this turn of the cycle started

        anchors.fill: parent
        layer.enabled: visible
        layer.samples: 4

        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: (root.width - root.strokeWidth) / 2
                radiusY: (root.height - root.strokeWidth) / 2
                startAngle: shape.base + shape.head - 90
                sweepAngle: shape.sweep
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1568
            loops: Animation.Infinite
            running: root.running
        }

        SequentialAnimation {
            loops: Animation.Infinite
            running: root.running

            NumberAnimation {
                target: shape; property: "sweep"
                from: 10; to: 270; duration: 666
                easing.type: Easing.InOutCubic
            }
            ParallelAnimation {
                NumberAnimation {
                    target: shape; property: "head"
                    from: 0; to: 260; duration: 666
                    easing.type: Easing.InOutCubic
                }
                NumberAnimation {
                    target: shape; property: "sweep"
                    from: 270; to: 10; duration: 666
                    easing.type: Easing.InOutCubic
                }
            }
            ScriptAction {
                script: {
                    shape.base = (shape.base + 260) % 360
                    shape.head = 0
                }
            }
        }
    }
}
