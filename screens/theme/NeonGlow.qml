import QtQuick

// A glow: `source` (a hidden item already painted in the glow colour) blurred with no
// offset and no spread, drawn where it stands, so a glow placed before an element paints
// beneath it. The blur radius r is a Gaussian of sigma 0.57735 r + 0.5 whose kernel reaches
// 3 sigma on each side in 1-pixel steps, in two passes (across, then down) of one shader
// compiled with the application, whatever the radius.
Item {
    id: glow

    property Item source
    property real blurRadius: 0

    readonly property real deviation: 0.57735 * blurRadius + 0.5
    readonly property int reach: Math.ceil(3 * deviation)
    readonly property real sourceWidth: source ? source.width : 0
    readonly property real sourceHeight: source ? source.height : 0

    ShaderEffectSource {
        id: shape
        sourceItem: glow.source
        sourceRect: Qt.rect(-glow.reach, -glow.reach, glow.sourceWidth + 2 * glow.reach,
                            glow.sourceHeight + 2 * glow.reach)
        width: sourceRect.width
        height: sourceRect.height
        visible: false
    }
    ShaderEffect {
        id: across
        width: shape.width
        height: shape.height
        visible: false
        readonly property var source: shape
        readonly property vector2d texel: Qt.vector2d(1 / Math.max(1, width), 0)
        readonly property real deviation: glow.deviation
        readonly property real reach: glow.reach
        fragmentShader: "shaders/glow.frag.qsb"
    }
    ShaderEffectSource {
        id: acrossTexture
        sourceItem: across
        width: across.width
        height: across.height
        visible: false
    }
    ShaderEffect {
        id: down
        width: shape.width
        height: shape.height
        visible: false
        readonly property var source: acrossTexture
        readonly property vector2d texel: Qt.vector2d(0, 1 / Math.max(1, height))
        readonly property real deviation: glow.deviation
        readonly property real reach: glow.reach
        fragmentShader: "shaders/glow.frag.qsb"
    }
    // Glows rarely change but their frame redraws every second while connected: kept as a
    // texture, the blur runs only when the glow itself changes.
    ShaderEffectSource {
        x: -glow.reach
        y: -glow.reach
        width: down.width
        height: down.height
        sourceItem: down
    }
}
