import QtQuick
import QtQuick.Layouts
import QtWebEngine
import Mirask

// One page of the service's site (`path`, e.g. "/nodes/"), signed in and trimmed of the
// site's own header and menus. `logout()` fires when the page tried to sign out; the tab
// itself only blocks that. The tab's state is `webState`.
Item {
    id: tab
    objectName: "webTab"

    property string path
    readonly property WebTabState webState: tabState

    signal logout()

    // Declared before the view, so it goes before the view when the tab goes.
    WebTabState {
        id: tabState
        objectName: "webTabState"
        path: tab.path
        view: webView
        onLogoutRequested: tab.logout()
        onMessage: (text, milliseconds) => messageBar.show(text, milliseconds)
    }

    // The page: the paying banner while a card payment is watched, the load progress, the
    // view. Hidden, not gone, while the error text shows.
    ColumnLayout {
        objectName: "webTabPage"
        anchors.fill: parent
        spacing: 0
        visible: tabState.error.length === 0

        PayingBanner {
            Layout.fillWidth: true
            visible: tabState.watching
            onPaid: tabState.confirmPaid()
            onStopWaiting: tabState.stopWaiting()
        }

        Rectangle {
            objectName: "webTabProgress"
            Layout.fillWidth: true
            Layout.preferredHeight: 2
            visible: tabState.progress < 100
            color: Neon.surface
            Accessible.role: Accessible.ProgressBar
            Accessible.name: "Loading the page"

            Rectangle {
                width: parent.width * Math.max(0, Math.min(tabState.progress, 100)) / 100
                height: parent.height
                color: Neon.cyan
            }
        }

        WebEngineView {
            id: webView
            objectName: "webView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            profile: WebSession.profile
            onNewWindowRequested: (request) => tabState.openNewWindow(request.requestedUrl,
                                                                      request.userInitiated)
        }
    }

    ColumnLayout {
        objectName: "webTabError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 20
        visible: tabState.error.length > 0

        Text {
            objectName: "webTabErrorText"
            Layout.fillWidth: true
            text: tabState.error
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            color: Neon.red
            font.pixelSize: 15
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
        NeonButton {
            objectName: "webTabRetry"
            label: "Retry"
            color: Neon.cyan
            tapAction: () => tabState.retry()
        }
    }

    NeonMessageBar {
        id: messageBar
        objectName: "webMessageBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
    }
}
