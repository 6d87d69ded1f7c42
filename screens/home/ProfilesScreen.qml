import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mirask

// The Home tab: the account's profiles as connection cards, or the offer of a free trial
// or a premium node when there are none. The top bar reloads by hand and signs out; pulling
// the content down reloads too. `logout` once the sign-out has deleted the token.
Page {
    id: screen
    objectName: "profilesScreen"

    signal logout()

    readonly property ProfilesScreenState screenState: ProfilesScreenState {
        objectName: "profilesScreenState"
        view: screen
        onLoggedOut: screen.logout()
        onMessage: (text, milliseconds) => messageBar.show(text, milliseconds)
    }
    readonly property real margin: 16
    // How far the content is pulled down before letting go reloads it.
    readonly property real pullDistance: 64

    header: ToolBar {
        NeonLogo {
            objectName: "profilesLogo"
            anchors.centerIn: parent
            size: 20
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            ToolButton {
                objectName: "profilesRefresh"
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: "Refresh"
                Accessible.onPressAction: screen.screenState.reload()
                onClicked: screen.screenState.reload()
                contentItem: NeonIcon {
                    glyph: Icons.refresh
                    size: 24
                    color: Neon.cyan
                }
            }
            ToolButton {
                objectName: "profilesLogout"
                anchors.verticalCenter: parent.verticalCenter
                text: "Log out"
                font.capitalization: Font.MixedCase
                Accessible.name: text
                Accessible.onPressAction: screen.screenState.signOut()
                onClicked: screen.screenState.signOut()
                contentItem: Text {
                    text: "Log out"
                    color: Neon.purple
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    // Nothing loaded yet: the progress indicator, which does not scroll.
    BusyIndicator {
        objectName: "profilesProgress"
        anchors.centerIn: parent
        running: visible
        visible: screen.screenState.body === ProfilesScreenState.Progress
        Accessible.name: "Loading"
    }

    Flickable {
        id: scroller
        objectName: "profilesScroll"
        anchors.fill: parent
        visible: screen.screenState.body !== ProfilesScreenState.Progress
        contentWidth: width
        contentHeight: Math.max(content.implicitHeight + 2 * screen.margin, height)
        // Short content can be pulled down too.
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        readonly property real pulled: Math.max(0, -contentY)
        onDraggingChanged: {
            if (!dragging && pulled >= screen.pullDistance)
                screen.screenState.pullToRefresh();
        }

        Item {
            id: content
            x: screen.margin
            y: screen.margin
            width: scroller.width - 2 * screen.margin
            implicitHeight: shown ? shown.implicitHeight : 0
            // Qt 6.4's linter types a choice among items of different kinds as QObject.
            // qmllint disable type
            readonly property Item shown: screen.screenState.body === ProfilesScreenState.List ? list
                : screen.screenState.body === ProfilesScreenState.Offer ? offer
                : screen.screenState.body === ProfilesScreenState.Error ? failure : null
            // qmllint enable type

            Column {
                id: list
                objectName: "profilesList"
                width: parent.width
                visible: content.shown === list
                spacing: 14

                Text {
                    objectName: "profilesHeading"
                    text: "YOUR PROFILES"
                    color: Neon.grey
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 2.5
                }
                Repeater {
                    objectName: "profilesCards"
                    model: screen.screenState.profiles
                    delegate: MiniConnectCard {
                        required property var modelData
                        width: list.width
                        profile: modelData
                    }
                }
            }

            NeonCard {
                id: offer
                objectName: "profilesOffer"
                width: parent.width
                visible: content.shown === offer
                color: Neon.cyan
                padding: 22

                ColumnLayout {
                    width: parent.width
                    spacing: 14

                    Text {
                        objectName: "offerTitle"
                        Layout.fillWidth: true
                        text: "No PEV node yet"
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        color: Neon.white
                        font.pixelSize: 24
                        font.weight: Font.ExtraBold
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        objectName: "offerText"
                        Layout.fillWidth: true
                        Layout.bottomMargin: 8
                        text: "Start with a free trial node, or get your own premium dedicated node."
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        color: Neon.grey
                        font.pixelSize: 15
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                    }
                    NeonButton {
                        objectName: "offerTrial"
                        label: "Start free trial"
                        color: Neon.cyan
                        tapAction: () => screen.screenState.openTrial()
                    }
                    NeonButton {
                        objectName: "offerPremium"
                        label: "Get a premium node"
                        color: Neon.purple
                        tapAction: () => screen.screenState.showNodes()
                    }
                }
            }

            Text {
                id: failure
                objectName: "profilesError"
                y: 96
                width: parent.width
                visible: content.shown === failure
                text: screen.screenState.error
                color: Neon.red
                font.pixelSize: 15
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }

    // Pull to refresh: follows the pull, then turns while the reload it started runs.
    Rectangle {
        objectName: "profilesRefreshing"
        readonly property bool active: screen.screenState.refreshing
        width: 40
        height: 40
        radius: 20
        anchors.horizontalCenter: parent.horizontalCenter
        y: active ? 12 : Math.min(scroller.pulled, screen.pullDistance) - height
        visible: active || scroller.pulled > 0
        color: Neon.surface
        border.width: 1
        border.color: Neon.alpha(Neon.cyan, 40)
        Accessible.role: Accessible.ProgressBar
        Accessible.name: "Refreshing"

        NeonIcon {
            anchors.centerIn: parent
            visible: !parent.active
            glyph: Icons.refresh
            size: 24
            color: Neon.cyan
            rotation: 360 * Math.min(scroller.pulled / screen.pullDistance, 1)
        }
        Spinner {
            anchors.centerIn: parent
            visible: parent.active
            spinning: visible
            width: 20
            height: 20
            color: Neon.cyan
        }
    }

    NeonMessageBar {
        id: messageBar
        objectName: "profilesMessageBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
    }
}
