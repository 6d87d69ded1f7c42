import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Shown over the app while a sign-in goes on in the user's browser. Its one control
// cancels the sign-in; closing the window does the same.
Window {
    id: sheet
    objectName: "signInSheet"

    property string site
    signal canceled()

    title: "Sign in"
    width: 360
    height: 200
    flags: Qt.Dialog
    color: "#130A21"
    Material.theme: Material.Dark
    Material.accent: "#00F0FF"

    onClosing: sheet.canceled()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: "Continue in your browser"
            font.pixelSize: 18
            font.bold: true
            color: "#00F0FF"
        }
        Label {
            objectName: "signInSheetText"
            Layout.fillWidth: true
            text: sheet.site.length > 0
                ? "Sign in on " + sheet.site + " in the browser window that opened. This app continues by itself once you are done."
                : "Sign in in the browser window that opened. This app continues by itself once you are done."
            wrapMode: Text.WordWrap
            color: "#A1A1AA"
        }
        Item { Layout.fillHeight: true }
        Button {
            objectName: "signInSheetCancel"
            Layout.alignment: Qt.AlignRight
            text: "Cancel"
            flat: true
            Accessible.onPressAction: sheet.canceled()
            onClicked: sheet.canceled()
        }
    }
}
