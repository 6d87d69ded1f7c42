import QtQuick
import QtQuick.Controls
import Mirask

// One of the service's pages as a full page (`title`, `path`): its title in the top bar with
// a back control. The page itself comes with the web view.
Page {
    id: screen
    objectName: "webPageScreen"

    property string path

    header: ToolBar {
        ToolButton {
            objectName: "webPageBack"
            text: "\u2039"
            Accessible.name: "Back"
            onClicked: Navigator.back()
        }
        Label {
            anchors.centerIn: parent
            text: screen.title
        }
    }
}
