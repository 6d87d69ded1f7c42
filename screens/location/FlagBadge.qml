import QtQuick
import Qt5Compat.GraphicalEffects
import Mirask

// A country's flag in a gradient frame with two glows and a gloss; a globe on the surface
// colour while there is no flag to show.
Item {
    id: badge

    // A country code in any letter case; empty, null or undefined shows the globe.
    property var code: null
    property real size: 40

    readonly property url source: FlagSources.source(code ? String(code) : "")
    readonly property bool showsFlag: flag.status === Image.Ready
    // No code, a failed image, or one still loading.
    readonly property bool showsPlaceholder: !showsFlag
    readonly property real frameWidth: 1.8
    // Paint order: the first glow lowest.
    readonly property var glows: [
        { "color": Neon.alpha(Neon.cyan, 45), "blurRadius": 10 },
        { "color": Neon.alpha(Neon.purple, 35), "blurRadius": 18 }
    ]

    width: size
    height: size * 0.72
    implicitWidth: width
    implicitHeight: height

    Repeater {
        model: badge.glows
        delegate: Item {
            id: glowLayer
            required property var modelData
            anchors.fill: parent
            NeonShapeGlow {
                objectName: "flagBadgeGlow" + glowLayer.modelData.blurRadius
                anchors.fill: parent
                radius: badge.size * 0.16
                color: glowLayer.modelData.color
                blurRadius: glowLayer.modelData.blurRadius
            }
        }
    }

    Rectangle {
        objectName: "flagBadgeFrame"
        anchors.fill: parent
        radius: badge.size * 0.16
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Neon.logoCyan }
            GradientStop { position: 0.5; color: Neon.logoBlue }
            GradientStop { position: 1.0; color: Neon.purple }
        }
    }

    Item {
        id: picture
        objectName: "flagBadgePicture"
        anchors.fill: parent
        anchors.margins: badge.frameWidth
        // Clipped to the inner rounded corners.
        layer.enabled: true
        layer.effect: OpacityMask {
            objectName: "flagBadgeClip"
            maskSource: pictureShape
        }

        Rectangle {
            objectName: "flagBadgePlaceholder"
            anchors.fill: parent
            color: Neon.surface
            visible: badge.showsPlaceholder

            Canvas {
                id: globe
                objectName: "flagBadgeGlobe"
                anchors.centerIn: parent
                width: badge.height * 0.55
                height: width
                onWidthChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d");
                    const r = width / 2;
                    const line = Math.max(1, width / 14);
                    ctx.reset();
                    ctx.strokeStyle = Neon.cyan;
                    ctx.lineWidth = line;
                    ctx.translate(r, r);
                    const inner = r - line / 2;
                    ctx.beginPath();
                    ctx.arc(0, 0, inner, 0, 2 * Math.PI);
                    ctx.stroke();
                    // The central meridian as an ellipse, and three parallels.
                    ctx.beginPath();
                    ctx.ellipse(-inner * 0.45, -inner, inner * 0.9, inner * 2);
                    ctx.stroke();
                    ctx.beginPath();
                    ctx.moveTo(0, -inner);
                    ctx.lineTo(0, inner);
                    ctx.moveTo(-inner, 0);
                    ctx.lineTo(inner, 0);
                    const y = inner * 0.5;
                    const half = Math.sqrt(inner * inner - y * y);
                    ctx.moveTo(-half, -y);
                    ctx.lineTo(half, -y);
                    ctx.moveTo(-half, y);
                    ctx.lineTo(half, y);
                    ctx.stroke();
                }
            }
        }

        Image {
            id: flag
            objectName: "flagBadgeImage"
            anchors.fill: parent
            source: badge.source
            fillMode: Image.PreserveAspectFit
            horizontalAlignment: Image.AlignHCenter
            verticalAlignment: Image.AlignVCenter
            smooth: true
            visible: badge.showsFlag
        }

        LinearGradient {
            objectName: "flagBadgeGloss"
            anchors.fill: parent
            start: Qt.point(0, 0)
            end: Qt.point(width, height)
            gradient: Gradient {
                GradientStop { position: 0.0; color: Neon.alpha(Neon.white, 22) }
                GradientStop { position: 0.5; color: Neon.transparent }
                GradientStop { position: 1.0; color: Neon.alpha(Neon.black, 18) }
            }
        }
    }

    Rectangle {
        id: pictureShape
        anchors.fill: picture
        radius: badge.size * 0.13
        visible: false
    }
}
