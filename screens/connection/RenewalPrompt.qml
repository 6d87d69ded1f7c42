import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Templates as T
import Mirask

// The renewal prompt of a stopped node: a modal dialog with "Later" and the renewal button.
// A tap outside closes it like "Later"; the renewal button closes it, then `renew` fires.
T.Popup {
    id: prompt
    objectName: "renewalPrompt"

    property string title
    property string body
    property string action

    signal renew()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(560, parent.width - 80) : 0
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnPressOutside | T.Popup.CloseOnEscape
    padding: 24

    T.Overlay.modal: Rectangle {
        color: Neon.alpha(Neon.black, 54)
    }

    background: Rectangle {
        objectName: "renewalPromptFrame"
        color: Neon.surface
        radius: 14
        border.width: 1
        border.color: Neon.red
    }

    contentItem: ColumnLayout {
        spacing: 16

        Text {
            objectName: "renewalTitle"
            Layout.fillWidth: true
            text: prompt.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: Neon.red
            font.pixelSize: 22
            font.weight: Font.ExtraBold
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "renewalBody"
            Layout.fillWidth: true
            text: prompt.body
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Neon.white
            font.pixelSize: 14
            lineHeight: 1.3
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            Button {
                objectName: "renewalLater"
                flat: true
                text: "Later"
                font.capitalization: Font.MixedCase
                Material.foreground: Neon.grey
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: prompt.close()
            }
            NeonButton {
                objectName: "renewalAction"
                Layout.fillWidth: false
                label: prompt.action
                color: Neon.cyan
                tapAction: function() {
                    prompt.close();
                    prompt.renew();
                }
            }
        }
    }
}
