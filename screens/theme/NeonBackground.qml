import QtQuick
import Qt5Compat.GraphicalEffects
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

    // The effect's stop positions are fractions of the radius; beyond the last stop its
    // colour continues.
    RadialGradient {
        objectName: "neonBackgroundGradient"
        anchors.fill: parent
        horizontalOffset: background.gradientCentre.x - width / 2
        verticalOffset: background.gradientCentre.y - height / 2
        horizontalRadius: background.gradientRadius
        verticalRadius: background.gradientRadius
        gradient: Gradient {
            GradientStop { position: 0.0; color: Neon.backgroundTop }
            GradientStop { position: 0.4; color: Neon.surface }
            GradientStop { position: 0.85; color: Neon.backgroundDeep }
        }
    }

    Item {
        id: contentLayer
        anchors.fill: parent
    }
}
