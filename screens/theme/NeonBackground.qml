import QtQuick
import Mirask

// The page background: a radial gradient with its content drawn over it.
Item {
    id: background

    default property alias content: contentLayer.data

    readonly property point gradientCentre: Qt.point(width / 2, 0.15 * height)
    // A wide window follows its height, a tall one its width.
    readonly property real gradientRadius: 1.1 * Math.min(width, height)

    // The size of its content, where the owner sets none.
    implicitWidth: Math.max(0, ...Array.from(contentLayer.children, c => c.implicitWidth))
    implicitHeight: Math.max(0, ...Array.from(contentLayer.children, c => c.implicitHeight))

    // Beyond the last stop its colour continues.
    NeonBackgroundGradient {
        objectName: "neonBackgroundGradient"
        anchors.fill: parent
        centre: background.gradientCentre
        radius: background.gradientRadius
        positions: [0.0, 0.4, 0.85]
        colors: [Neon.backgroundTop, Neon.surface, Neon.backgroundDeep]
    }

    Item {
        id: contentLayer
        anchors.fill: parent
    }
}
