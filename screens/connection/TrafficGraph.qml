import QtQuick
import Mirask

// GraphPainter's picture with its glow blurred by the graphics card: the grid and fills, the
// glow strokes blurred, then the lines. A new sample repaints the three small layers and blurs
// the glow strokes once; nothing is blurred on the CPU. Same inputs as GraphPainter.
Item {
    id: graph

    property var down: []
    property var up: []
    property real overflow: 0

    GraphPainter {
        anchors.fill: parent
        part: GraphPainter.Base
        overflow: graph.overflow
        down: graph.down
        up: graph.up
    }
    GraphPainter {
        id: glowShape
        anchors.fill: parent
        visible: false
        part: GraphPainter.GlowShape
        overflow: graph.overflow
        down: graph.down
        up: graph.up
    }
    NeonGlow {
        anchors.fill: parent
        source: glowShape
        // The blur radius whose sigma is GraphPainter::glowSigma, 6.
        blurRadius: (6 - 0.5) / 0.57735
    }
    GraphPainter {
        anchors.fill: parent
        part: GraphPainter.Lines
        overflow: graph.overflow
        down: graph.down
        up: graph.up
    }
}
