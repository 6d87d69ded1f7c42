import QtQuick
import QtQuick.Controls
import Mirask

// One of the service's pages as a full page (`title`, `path`) under a top bar with a back
// control. A sign-out inside it is only blocked.
Page {
    id: screen
    objectName: "webPageScreen"

    property string path

    header: ToolBar {
        ToolButton {
            objectName: "webPageBack"
            contentItem: NeonIcon {
                glyph: Icons.back
                color: Neon.white
            }
            Accessible.name: "Back"
            Accessible.onPressAction: Navigator.back()
            onClicked: Navigator.back()
        }
        Label {
            objectName: "webPageTitle"
            anchors.centerIn: parent
            text: screen.title
            textFormat: Text.PlainText
        }
    }

    WebTab {
        objectName: "webPageTab"
        anchors.fill: parent
        path: screen.path
    }
}
