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

    // Cards are made for what shows plus about one card above and below, and reused as the
    // list scrolls: an account with many nodes costs what one screenful costs. What stands
    // above the cards (the heading, the offer or the failure text) is the list's header, so
    // pull to refresh works the same on all of them.
    ListView {
        id: scroller
        objectName: "profilesScroll"
        anchors.fill: parent
        visible: screen.screenState.body !== ProfilesScreenState.Progress
        model: screen.screenState.profiles
        spacing: 14
        topMargin: screen.margin
        bottomMargin: screen.margin
        cacheBuffer: 160
        reuseItems: true
        // Short content can be pulled down too.
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        readonly property real pulled: Math.max(0, -verticalOvershoot)
        onDraggingChanged: {
            if (!dragging && pulled >= screen.pullDistance)
                screen.screenState.pullToRefresh();
        }

        header: Item {
            id: content
            // Qt 6.4's linter types a Loader's item as QObject.
            // qmllint disable type
            readonly property Item shown: shownLoader.item
            // qmllint enable type
            width: scroller.width
            implicitHeight: shown ? shown.implicitHeight + shown.y
                                    + (screen.screenState.body === ProfilesScreenState.List
                                       ? scroller.spacing : 0)
                                  : 0
            height: implicitHeight
            // A new kind of content (the list, the offer, the error) starts at the top: the
            // view would otherwise keep its first card in place and scroll the heading away.
            onHeightChanged: if (!scroller.moving) scroller.contentY = scroller.originY - scroller.topMargin

            Loader {
                id: shownLoader
                x: screen.margin
                width: parent.width - 2 * screen.margin
                sourceComponent: screen.screenState.body === ProfilesScreenState.List ? heading
                    : screen.screenState.body === ProfilesScreenState.Offer ? offer
                    : screen.screenState.body === ProfilesScreenState.Error ? failure : null
            }
        }

        delegate: Item {
            id: slot
            required property var modelData
            width: ListView.view.width
            height: card.implicitHeight

            MiniConnectCard {
                id: card
                x: screen.margin
                width: slot.width - 2 * screen.margin
                profile: slot.modelData
            }
            // A card waiting in the pool starts no look-ups.
            ListView.onPooled: card.onScreen = false
            ListView.onReused: card.onScreen = true
        }
    }

    Component {
        id: heading
        Item {
            objectName: "profilesList"
            implicitHeight: headingText.implicitHeight
            Text {
                id: headingText
                objectName: "profilesHeading"
                text: "YOUR PROFILES"
                color: Neon.grey
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 2.5
            }
        }
    }

    Component {
        id: offer
        NeonCard {
            objectName: "profilesOffer"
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
    }

    Component {
        id: failure
        Text {
            objectName: "profilesError"
            y: 96
            text: screen.screenState.error
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            color: Neon.red
            font.pixelSize: 15
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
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
