import QtQuick
import Mirask

// One labelled line of the card's address row, no wider than needed: the key in small grey
// capitals, then the value, cut with an ellipsis when it does not fit.
Item {
    id: line

    property string key
    property string value

    implicitWidth: keyText.implicitWidth + valueText.implicitWidth
    implicitHeight: Math.max(keyText.implicitHeight, valueText.implicitHeight)

    Text {
        id: keyText
        objectName: "kvKey"
        anchors.verticalCenter: parent.verticalCenter
        text: line.key + " "
        color: Neon.grey
        font.pixelSize: 10
        font.letterSpacing: 1
    }
    Text {
        id: valueText
        objectName: "kvValue"
        x: keyText.implicitWidth
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, line.width - x))
        text: line.value
        color: Neon.white
        font.pixelSize: 12
        font.weight: Font.DemiBold
        elide: Text.ElideRight
    }
}
