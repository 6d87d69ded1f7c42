import QtQuick
import QtQuick.Controls
import Mirask

// Stands in for the home shell: the account's nodes come here. It signs out by `logout`,
// which the gate answers with the sign-in screen.
Item {
    id: shell
    objectName: "homeShell"

    signal logout()

    Label {
        objectName: "homeShellNote"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, implicitWidth)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "Your nodes will be listed here."
        color: Neon.grey
    }
}
