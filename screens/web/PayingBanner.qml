import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mirask

// Stands above a web page while a card payment is being watched.
Rectangle {
    id: banner
    objectName: "payingBanner"

    signal paid()
    signal stopWaiting()

    color: Neon.surface
    implicitHeight: row.implicitHeight + 12

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 8

        NeonIcon {
            glyph: Icons.creditCard
            size: 22
            color: Neon.cyan
        }
        Text {
            objectName: "payingBannerText"
            Layout.fillWidth: true
            text: "Finish the card payment in the browser. This app shows it as soon as it is paid."
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Neon.white
            font.pixelSize: 12
            wrapMode: Text.WordWrap
        }
        Button {
            objectName: "paidButton"
            flat: true
            text: "I've paid"
            font.capitalization: Font.MixedCase
            Material.foreground: Neon.cyan
            onClicked: banner.paid()
            Accessible.onPressAction: banner.paid()
        }
        ToolButton {
            objectName: "stopWaitingButton"
            contentItem: NeonIcon {
                glyph: Icons.close
                size: 20
                color: Neon.grey
            }
            ToolTip.text: "Stop waiting"
            ToolTip.visible: hovered
            Accessible.name: "Stop waiting"
            Accessible.onPressAction: banner.stopWaiting()
            onClicked: banner.stopWaiting()
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Neon.cyan
    }
}
