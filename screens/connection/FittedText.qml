import QtQuick

// One line of text at its size, scaled down (never up) when it is wider than `width`.
Item {
    id: fitted

    property alias text: line.text
    property alias color: line.color
    property alias font: line.font
    readonly property real fit: line.implicitWidth > 0 ? Math.min(1, width / line.implicitWidth) : 1

    implicitWidth: line.implicitWidth
    implicitHeight: line.implicitHeight * fit

    Text {
        id: line
        objectName: fitted.objectName + "Line"
        scale: fitted.fit
        transformOrigin: Item.TopLeft
    }
}
