import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Mirask

// "OR CONTINUE WITH" and one button per social sign-in provider the service offers; nothing
// at all, taking no room, while there is no provider. `loggedIn` once signed in.
ColumnLayout {
    id: buttons
    objectName: "socialButtons"

    signal loggedIn()

    spacing: 0
    visible: socialState.providers.length > 0

    SocialButtonsState {
        id: socialState
        objectName: "socialButtonsState"
        onLoggedIn: buttons.loggedIn()
    }

    // Laid out by anchors: the text in the middle, a line on each side sharing what is left.
    Item {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 16
        implicitHeight: dividerText.implicitHeight

        Rectangle {
            objectName: "socialDividerLeft"
            anchors.left: parent.left
            anchors.right: dividerText.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            height: 1
            color: Neon.alpha(Neon.grey, 35)
        }
        Text {
            id: dividerText
            anchors.centerIn: parent
            text: "OR CONTINUE WITH"
            color: Neon.grey
            font.pixelSize: 11
            font.letterSpacing: 2
        }
        Rectangle {
            objectName: "socialDividerRight"
            anchors.left: dividerText.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 1
            color: Neon.alpha(Neon.grey, 35)
        }
    }

    Repeater {
        model: socialState.providers
        delegate: Button {
            id: button
            required property var modelData
            required property int index
            readonly property bool running: socialState.signingIn === modelData.id
            readonly property string caption: running ? "Waiting for " + modelData.label + "..."
                                                      : "Continue with " + modelData.label

            objectName: "socialButton_" + modelData.id
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            Layout.bottomMargin: 10
            enabled: socialState.signingIn === ""
            focusPolicy: Qt.TabFocus
            text: caption
            Accessible.name: caption
            Accessible.onPressAction: button.clicked()
            onClicked: socialState.signIn(index)

            topInset: 0
            bottomInset: 0
            padding: 12
            background: Rectangle {
                radius: 12
                color: Neon.alpha(Neon.surface, 75)
                border.width: 1
                border.color: Neon.alpha(Neon.cyan, 45)
                opacity: button.enabled ? 1 : 0.5
            }
            contentItem: Item {
                implicitHeight: 24
                Row {
                    anchors.centerIn: parent
                    spacing: 12
                    opacity: button.enabled || button.running ? 1 : 0.5

                    Item {
                        objectName: "socialIconBox"
                        width: 20
                        height: 20
                        anchors.verticalCenter: parent.verticalCenter

                        BusyIndicator {
                            objectName: "socialSpinner"
                            anchors.fill: parent
                            visible: button.running
                            running: visible
                            padding: 0
                            Material.accent: Neon.cyan
                        }
                        Image {
                            id: picture
                            objectName: "socialIcon"
                            anchors.fill: parent
                            visible: !button.running && button.modelData.icon !== ""
                                     && button.modelData.tint === ""
                            source: button.modelData.icon
                            sourceSize.width: 40
                            sourceSize.height: 40
                            fillMode: Image.PreserveAspectFit
                            smooth: true
                        }
                        ColorOverlay {
                            objectName: "socialTintedIcon"
                            anchors.fill: parent
                            visible: !button.running && button.modelData.icon !== ""
                                     && button.modelData.tint !== ""
                            source: picture
                            color: button.modelData.tint !== "" ? button.modelData.tint
                                                                : "transparent"
                        }
                        NeonIcon {
                            objectName: "socialGenericIcon"
                            anchors.fill: parent
                            visible: !button.running && button.modelData.icon === ""
                            glyph: Icons.login
                            size: 20
                            color: Neon.white
                        }
                    }
                    Text {
                        objectName: "socialCaption"
                        anchors.verticalCenter: parent.verticalCenter
                        text: button.caption
                        color: Neon.white
                        font.pixelSize: 15
                    }
                }
            }
        }
    }

    Text {
        objectName: "socialError"
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: socialState.error !== ""
        text: socialState.error
        color: Neon.red
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
