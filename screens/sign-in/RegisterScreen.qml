import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mirask

// A new account: user name, e-mail, password twice and "Create account", with the social
// sign-in buttons below. Pushed over the sign-in screen; it closes itself with true once
// signed in by either way. Enter in a field does not register.
Page {
    id: page
    objectName: "registerScreen"

    background: NeonBackground {}

    header: ToolBar {
        ToolButton {
            objectName: "registerBack"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            contentItem: NeonIcon {
                glyph: Icons.back
                size: 24
                color: Neon.white
            }
            Accessible.name: "Back"
            Accessible.onPressAction: clicked()
            onClicked: Navigator.back()
        }
        NeonLogo {
            anchors.centerIn: parent
            size: 20
        }
    }

    RegisterScreenState {
        id: registerState
        objectName: "registerScreenState"
        user: userField.text
        email: emailField.text
        password: passwordField.text
        confirm: confirmField.text
        onRegistered: Navigator.close(true)
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            x: (scroller.width - width) / 2
            y: 24
            width: Math.min(scroller.width - 48, 400)
            spacing: 16

            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 8
                text: "CREATE ACCOUNT"
                color: Neon.grey
                font.pixelSize: 14
                font.letterSpacing: 3
            }
            NeonTextField {
                id: userField
                objectName: "registerUser"
                Layout.fillWidth: true
                label: "Username"
                Accessible.name: label
            }
            NeonTextField {
                id: emailField
                objectName: "registerEmail"
                Layout.fillWidth: true
                label: "Email"
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                Accessible.name: label
            }
            NeonTextField {
                id: passwordField
                objectName: "registerPassword"
                Layout.fillWidth: true
                label: "Password (8+ characters)"
                echoMode: TextInput.Password
                passwordCharacter: "\u2022"
                placeholderText: label
                placeholderTextColor: "transparent"
                Accessible.name: label
            }
            NeonTextField {
                id: confirmField
                objectName: "registerConfirm"
                Layout.fillWidth: true
                label: "Confirm password"
                echoMode: TextInput.Password
                passwordCharacter: "\u2022"
                placeholderText: label
                placeholderTextColor: "transparent"
                Accessible.name: label
            }
            Text {
                objectName: "registerError"
                Layout.fillWidth: true
                visible: registerState.error !== ""
                text: registerState.error
                color: Neon.red
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            NeonButton {
                objectName: "registerSubmit"
                Layout.fillWidth: true
                Layout.topMargin: 4
                label: registerState.busy ? "Creating..." : "Create account"
                color: Neon.cyan
                tapAction: registerState.busy ? null : () => registerState.submit()
            }
            SocialButtons {
                objectName: "registerSocial"
                Layout.fillWidth: true
                Layout.topMargin: 8
                onLoggedIn: Navigator.close(true)
            }
        }
    }
}
