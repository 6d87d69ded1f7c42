import QtQuick
import Mirask

// A short message at the bottom of a screen, gone after the time it is shown for; a newer
// message replaces the one shown.
Rectangle {
    id: bar
    objectName: "messageBar"

    readonly property alias text: label.text
    // The time a message shows when none is given.
    readonly property int usualTime: 4000

    function show(message, milliseconds) {
        label.text = message;
        hideTimer.interval = milliseconds > 0 ? milliseconds : usualTime;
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
        objectName: "messageText"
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
