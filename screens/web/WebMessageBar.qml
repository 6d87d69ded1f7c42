import QtQuick
import Mirask

// A short message at the bottom of a web tab, gone after the time it is shown for.
Rectangle {
    id: bar
    objectName: "webMessageBar"

    readonly property alias text: label.text

    function show(message, milliseconds) {
        label.text = message;
        hideTimer.interval = milliseconds;
        hideTimer.restart();
        visible = true;
    }

    visible: false
    implicitHeight: label.implicitHeight + 28
    radius: 8
    color: Neon.surface
    border.width: 1
    border.color: Neon.alpha(Neon.cyan, 35)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    Text {
        id: label
        objectName: "webMessageText"
        anchors.fill: parent
        anchors.margins: 14
        color: Neon.white
        font.pixelSize: 14
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter
    }

    Timer {
        id: hideTimer
        onTriggered: bar.visible = false
    }
}
