import QtQuick
import QtQuick.Controls
import Mirask

// The sign-in gate, the first route: a progress indicator until the stored token has been
// read, then the sign-in screen or the home shell. Each sign-in builds a fresh home shell.
// A focus scope: when a page over it closes, the navigator gives the gate the focus, and it
// goes on down to the screen shown, so the home shell's keys act at once.
FocusScope {
    id: gate
    objectName: "gate"

    GateState {
        id: gateState
        objectName: "gateState"
    }

    Loader {
        objectName: "gateContent"
        anchors.fill: parent
        focus: true
        sourceComponent: gateState.shown === GateState.Home ? home
            : gateState.shown === GateState.SignIn ? signIn : progress
    }

    Component {
        id: progress
        Item {
            BusyIndicator {
                objectName: "gateProgress"
                anchors.centerIn: parent
                running: true
                Accessible.name: "Loading"
            }
        }
    }

    Component {
        id: signIn
        LoginScreen {
            onLoggedIn: gateState.signIn()
        }
    }

    Component {
        id: home
        HomeShell {
            onLogout: gateState.signOut()
        }
    }
}
