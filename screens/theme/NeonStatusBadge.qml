import QtQuick
import Mirask

// A pill that says whether the connection is up. It knows only connected or not: every
// other stage reads "NOT CONNECTED".
Item {
    id: badge

    property bool connected: false
    property bool large: false

    readonly property color tone: connected ? Neon.green : Neon.red
    readonly property int horizontalInset: large ? 12 : 8
    readonly property int verticalInset: large ? 5 : 3
    readonly property int dotDiameter: large ? 8 : 6
    readonly property int dotGap: large ? 8 : 6
    readonly property int fontSize: large ? 12 : 9

    implicitWidth: content.implicitWidth + 2 * horizontalInset
    implicitHeight: content.implicitHeight + 2 * verticalInset

    // Frame glows, in paint order.
    NeonShapeGlow {
        anchors.fill: frame
        radius: frame.radius
        color: Neon.alpha(badge.tone, 45)
        blurRadius: 10
    }
    NeonShapeGlow {
        anchors.fill: frame
        radius: frame.radius
        color: Neon.alpha(badge.tone, 20)
        blurRadius: 22
    }
    Rectangle {
        id: frame
        objectName: "badgeFrame"
        anchors.fill: parent
        // 999 in the look's terms: Qt caps the radius at half the height, a pill.
        radius: height / 2
        color: Neon.alpha(badge.tone, 8)
        border.width: 1.2
        border.color: Neon.alpha(badge.tone, 85)
    }

    Row {
        id: content
        x: badge.horizontalInset
        y: badge.verticalInset
        spacing: badge.dotGap

        Item {
            width: dot.width
            height: content.height
            NeonShapeGlow {
                anchors.fill: dot
                radius: dot.radius
                color: dot.color
                blurRadius: 6
            }
            Rectangle {
                id: dot
                objectName: "badgeDot"
                anchors.verticalCenter: parent.verticalCenter
                width: badge.dotDiameter
                height: width
                radius: width / 2
                color: badge.tone
            }
        }

        Item {
            width: caption.implicitWidth
            height: caption.implicitHeight
            // The caption is painted in the glow colour, so it is its own glow source.
            NeonGlow {
                anchors.fill: caption
                source: caption
                blurRadius: 8
            }
            NeonGlow {
                anchors.fill: caption
                source: caption
                blurRadius: 16
                opacity: Neon.alpha(badge.tone, 60).a
            }
            Text {
                id: caption
                objectName: "badgeText"
                text: badge.connected ? "CONNECTED" : "NOT CONNECTED"
                color: badge.tone
                font.pixelSize: badge.fontSize
                font.weight: Font.ExtraBold
                font.letterSpacing: 1.5
            }
        }
    }
}
