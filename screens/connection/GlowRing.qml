import QtQuick
import Mirask

// The circle of a power control: a ring in `tone` over two glows (the tone, then purple),
// with its content (an icon or a spinner) in the centre.
Item {
    id: ring

    property color tone: Neon.cyan
    property real ringWidth: 2
    property real toneGlowPercent: 50
    property real toneGlowRadius: 12
    property real haloPercent: 30
    property real haloRadius: 22
    default property alias content: centre.data

    NeonShapeGlow {
        anchors.fill: parent
        radius: width / 2
        color: Neon.alpha(ring.tone, ring.toneGlowPercent)
        blurRadius: ring.toneGlowRadius
    }
    NeonShapeGlow {
        anchors.fill: parent
        radius: width / 2
        color: Neon.alpha(Neon.purple, ring.haloPercent)
        blurRadius: ring.haloRadius
    }
    Rectangle {
        objectName: ring.objectName + "Ring"
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: ring.ringWidth
        border.color: ring.tone
    }
    Item {
        id: centre
        anchors.fill: parent
    }
}
