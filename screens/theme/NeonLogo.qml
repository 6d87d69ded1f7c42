import QtQuick
import Qt5Compat.GraphicalEffects
import Mirask

// The product word as a logo: white glyphs with a cyan and a purple glow, all multiplied by
// a horizontal cyan-blue-purple gradient over the text's bounds.
//
// Multiplying by an opaque gradient scales each premultiplied colour channel and keeps alpha,
// so it distributes over painting one layer over another: the gradient can be multiplied
// into each layer alone. A glow of colour K so becomes the gradient with its stops
// multiplied by K, shown through the blurred glyphs; the white glyphs become the plain
// gradient shown through the glyphs. No custom shader is needed.
Item {
    id: logo

    property real size: 44
    // Qt keeps a font's letter spacing in 1/64 px, so the text gets the nearest such step.
    readonly property real letterSpacing: size / 6

    // Paint order: the first glow lowest.
    readonly property var glows: [
        { "color": Neon.alpha(Neon.cyan, 80), "blurRadius": 12 },
        { "color": Neon.alpha(Neon.purple, 60), "blurRadius": 24 }
    ]
    // Room around the glyphs for the widest glow (3 sigma of blur radius 24, plus a pixel).
    readonly property int margin: 46

    implicitWidth: glyphs.implicitWidth
    implicitHeight: glyphs.implicitHeight

    function tinted(stop, tint) {
        return Qt.rgba(stop.r * tint.r, stop.g * tint.g, stop.b * tint.b, tint.a);
    }

    Text {
        id: glyphs
        objectName: "neonLogoText"
        text: "MIRASK"
        color: Neon.white
        font.pixelSize: logo.size
        font.weight: Font.Black
        font.letterSpacing: logo.letterSpacing
        visible: false
    }

    Repeater {
        model: logo.glows
        delegate: Item {
            id: glowLayer
            required property var modelData
            x: -logo.margin
            y: -logo.margin
            width: glyphs.width + 2 * logo.margin
            height: glyphs.height + 2 * logo.margin

            Item {
                id: blurredGlyphs
                anchors.fill: parent
                visible: false
                NeonGlow {
                    x: logo.margin
                    y: logo.margin
                    width: glyphs.width
                    height: glyphs.height
                    source: glyphs
                    blurRadius: glowLayer.modelData.blurRadius
                }
            }
            // The gradient spans the text's bounds; its end colours continue beyond them.
            LinearGradient {
                anchors.fill: parent
                source: blurredGlyphs
                start: Qt.point(logo.margin, 0)
                end: Qt.point(logo.margin + glyphs.width, 0)
                gradient: Gradient {
                    GradientStop {
                        position: 0.0
                        color: logo.tinted(Neon.logoCyan, glowLayer.modelData.color)
                    }
                    GradientStop {
                        position: 0.5
                        color: logo.tinted(Neon.logoBlue, glowLayer.modelData.color)
                    }
                    GradientStop {
                        position: 1.0
                        color: logo.tinted(Neon.purple, glowLayer.modelData.color)
                    }
                }
            }
        }
    }

    LinearGradient {
        objectName: "neonLogoGlyphs"
        anchors.fill: glyphs
        source: glyphs
        start: Qt.point(0, 0)
        end: Qt.point(width, 0)
        gradient: Gradient {
            GradientStop { position: 0.0; color: Neon.logoCyan }
            GradientStop { position: 0.5; color: Neon.logoBlue }
            GradientStop { position: 1.0; color: Neon.purple }
        }
    }
}
