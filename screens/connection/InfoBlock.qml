import QtQuick
import Mirask

// A labelled value of the statistics screen's cards: the label, the value on one line
// (scaled down to fit, never wrapped or cut) and, when given, a sub line.
Column {
    id: block

    property string label
    property string value
    property string sub
    property color valueColor: Neon.white

    spacing: 4
    // Read as one panel: its caption with its value.
    Accessible.role: Accessible.Pane
    Accessible.name: label + " " + value + (sub.length > 0 ? ", " + sub : "")

    Text {
        objectName: "infoLabel"
        text: block.label
        color: Neon.grey
        font.pixelSize: 11
        font.letterSpacing: 2
    }
    FittedText {
        objectName: "infoValue"
        width: block.width
        text: block.value
        color: block.valueColor
        font.pixelSize: 16
        font.weight: Font.Bold
    }
    FittedText {
        objectName: "infoSub"
        width: block.width
        visible: block.sub.length > 0
        text: block.sub
        color: Neon.grey
        font.pixelSize: 12
    }
}
