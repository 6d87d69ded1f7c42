import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mirask

// The main screen after sign-in: four tabs under a bottom bar, each kept alive while another
// shows. Home is the profile list; Nodes, Orders and Account are pages of the service's site,
// each built on its first visit. Escape and Alt+Left go back. `logout` once every web tab
// has cleared its cookies; the gate answers it with the sign-in screen.
FocusScope {
    id: shell
    objectName: "homeShell"

    signal logout()

    readonly property HomeShellState shellState: HomeShellState {
        objectName: "homeShellState"
        // Escape and Alt+Left while the focus is within the shell.
        view: shell
        onLogout: shell.logout()
    }
    readonly property var tabs: [
        { "label": "Home", "glyph": Icons.shield },
        { "label": "Nodes", "glyph": Icons.storefront },
        { "label": "Orders", "glyph": Icons.receipt },
        { "label": "Account", "glyph": Icons.personOutline }
    ]

    focus: true
    Component.onCompleted: forceActiveFocus()
    // Back from a page pushed over the shell: the keys come to the shell again.
    onVisibleChanged: if (visible) forceActiveFocus()

    StackLayout {
        id: body
        objectName: "homeTabs"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bar.top
        currentIndex: shell.shellState.index

        ProfilesScreen {
            objectName: "profilesScreen"
            onLogout: shell.shellState.logoutAll()
        }
        WebTabSlot {
            objectName: "nodesTab"
            shellState: shell.shellState
            tab: 1
            path: "/nodes/"
        }
        WebTabSlot {
            objectName: "ordersTab"
            shellState: shell.shellState
            tab: 2
            path: "/my-account/orders/"
        }
        WebTabSlot {
            objectName: "accountTab"
            shellState: shell.shellState
            tab: 3
            path: "/my-account/edit-account/"
        }
    }

    // A web tab, built on its first visit (an empty slot until then). The web engine is
    // loaded only then, too.
    component WebTabSlot: Loader {
        id: slot
        required property HomeShellState shellState
        required property int tab
        required property string path
        readonly property bool built: shellState.visited[tab - 1]

        function build() {
            setSource("qrc:/qt/qml/Mirask/screens/web/WebTab.qml", { "path": slot.path });
        }
        onBuiltChanged: if (built && !item) build()
        Component.onCompleted: if (built) build()
        onLoaded: {
            const tab = item as WebTab;
            tab.logout.connect(slot.shellState.logoutAll);
            slot.shellState.attachTab(slot.tab, tab.webState);
        }
    }

    // The bottom bar: on a strip of the surface colour with a thin cyan top edge.
    Rectangle {
        id: bar
        objectName: "homeBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 62
        color: Neon.surface

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 1
            color: Neon.alpha(Neon.cyan, 60)
        }

        Row {
            anchors.fill: parent
            anchors.topMargin: 1
            Repeater {
                model: shell.tabs
                delegate: Item {
                    id: item
                    required property var modelData
                    required property int index
                    readonly property bool selected: shell.shellState.index === index
                    readonly property color tone: selected ? Neon.cyan : Neon.grey

                    objectName: "homeBarItem" + index
                    width: bar.width / shell.tabs.length
                    height: parent.height
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.label
                    Accessible.selected: selected
                    Accessible.onPressAction: shell.shellState._select(index)

                    TapHandler {
                        onTapped: shell.shellState._select(item.index)
                    }
                    Column {
                        anchors.centerIn: parent
                        spacing: 3
                        NeonIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            glyph: item.modelData.glyph
                            size: 24
                            color: item.tone
                        }
                        Text {
                            objectName: "homeBarLabel"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: item.modelData.label
                            color: item.tone
                            font.pixelSize: 12
                            font.weight: item.selected ? Font.DemiBold : Font.Normal
                        }
                    }
                }
            }
        }
    }
}
