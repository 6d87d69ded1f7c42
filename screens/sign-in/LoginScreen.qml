import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mirask

// What a signed-out user sees: the logo, user name and password, "Sign in", the social
// sign-in buttons and the way to registration. No background of its own; Enter in a field
// does not sign in. `loggedIn` once signed in by any of its ways.
Item {
    id: screen
    objectName: "loginScreen"

    signal loggedIn()

    LoginScreenState {
        id: loginState
        objectName: "loginScreenState"
        user: userField.text
        password: passwordField.text
        onLoggedIn: screen.loggedIn()
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            x: (scroller.width - width) / 2
            y: (scroller.contentHeight - implicitHeight) / 2
            width: Math.min(scroller.width - 48, 400)
            spacing: 16

            NeonLogo {
                objectName: "loginLogo"
                Layout.alignment: Qt.AlignHCenter
                size: 44
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 16
                text: "Private Network"
                color: Neon.grey
                font.pixelSize: 14
                font.letterSpacing: 3
            }
            NeonTextField {
                id: userField
                objectName: "loginUser"
                Layout.fillWidth: true
                label: "Username"
                Accessible.name: label
            }
            NeonTextField {
                id: passwordField
                objectName: "loginPassword"
                Layout.fillWidth: true
                label: "Password"
                echoMode: TextInput.Password
                passwordCharacter: "\u2022"
                // Read out as the field's name; the floating label is what shows.
                placeholderText: label
                placeholderTextColor: "transparent"
                Accessible.name: label
            }
            Text {
                objectName: "loginError"
                Layout.fillWidth: true
                visible: loginState.error !== ""
                text: loginState.error
                color: Neon.red
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            NeonButton {
                objectName: "loginSubmit"
                Layout.fillWidth: true
                Layout.topMargin: 4
                label: loginState.busy ? "Signing in..." : "Sign in"
                color: Neon.cyan
                tapAction: loginState.busy ? null : () => loginState.submit()
            }
            SocialButtons {
                objectName: "loginSocial"
                Layout.fillWidth: true
                Layout.topMargin: 8
                onLoggedIn: screen.loggedIn()
            }
            Button {
                objectName: "loginRegister"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: "New here? Create an account"
                font.capitalization: Font.MixedCase
                Material.foreground: Neon.purple
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: loginState.openRegistration()
            }
        }
    }
}
