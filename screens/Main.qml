import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The application's root window. The sign-in gate and the home shell take this place.
ApplicationWindow {
    id: root
    objectName: "root"
    width: 420
    height: 760
    visible: true
    title: "Mirask"

    Material.theme: Material.Dark
    Material.accent: "#00F0FF"
    Material.primary: "#A855F7"
    color: "#130A21"

    Label {
        objectName: "placeholder"
        anchors.centerIn: parent
        text: "Mirask"
        font.pixelSize: 32
        font.letterSpacing: 4
        color: "#00F0FF"
    }
}
