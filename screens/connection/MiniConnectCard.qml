import QtQuick
import QtQuick.Layouts
import Mirask

// The card of one profile (`profile`) in the profile list: where the node stands, a small
// traffic graph, the power control, the status, the totals and both addresses. A tap on the
// card opens the profile's statistics screen, or the renewal prompt when the node is stopped.
// Each part binds to the one value it shows (see MiniConnectCardState).
Item {
    id: card
    objectName: "miniConnectCard"

    property profile profile
    // False while the card waits unseen for reuse: its place is not looked up meanwhile.
    property bool onScreen: true
    readonly property MiniConnectCardState cardState: MiniConnectCardState {
        profile: card.profile
        onRenewRequested: card.showRenew()
    }
    readonly property color tone: cardState.statusColor

    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight

    function showRenew() {
        promptComponent.createObject(card, {
            "title": cardState.renewTitle,
            "body": cardState.renewBody,
            "action": cardState.renewButton
        });
    }

    Component {
        id: promptComponent
        RenewalPrompt {
            Component.onCompleted: open()
            onClosed: destroy()
            // The page opens over the list, not over the dialog, which has closed by then.
            onRenew: card.cardState.openOrder()
        }
    }

    NeonCard {
        id: frame
        anchors.fill: parent
        color: card.tone
        padding: 14

        Item {
            implicitWidth: rows.implicitWidth
            implicitHeight: rows.implicitHeight
            width: parent.width

            // The card's own tap, over the whole card, padding included.
            MouseArea {
                objectName: "cardTap"
                anchors.fill: parent
                anchors.margins: -frame.padding
                onClicked: card.cardState.tapCard()
                Accessible.role: Accessible.Button
                Accessible.name: card.cardState.cardName
                Accessible.onPressAction: card.cardState.tapCard()
            }

            ColumnLayout {
                id: rows
                width: parent.width
                spacing: 10

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10

                    GeoPlace {
                        objectName: "cardPlace"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        query: card.cardState.server
                        geo: card.cardState.profile.geo
                        label: card.cardState.profile.name
                        flagSize: 40
                        shown: card.onScreen
                    }
                    Item {
                        Layout.preferredWidth: 84
                        Layout.preferredHeight: 34
                        GraphPainter {
                            objectName: "cardGraph"
                            // Room for the glow around the 84 × 34 canvas.
                            overflow: 18
                            anchors.fill: parent
                            anchors.margins: -overflow
                            down: card.cardState.downHistory
                            up: card.cardState.upHistory
                        }
                    }
                    GlowRing {
                        id: power
                        objectName: "cardPower"
                        Layout.preferredWidth: 46
                        Layout.preferredHeight: 46
                        tone: card.tone

                        NeonIcon {
                            objectName: "cardPowerIcon"
                            anchors.centerIn: parent
                            visible: !card.cardState.busy
                            glyph: Icons.power
                            size: 26
                            color: card.tone
                        }
                        Spinner {
                            objectName: "cardSpinner"
                            anchors.centerIn: parent
                            visible: card.cardState.busy
                            width: 18
                            height: 18
                            color: card.tone
                        }
                        // Without an action (while busy) a tap goes on to the card.
                        MouseArea {
                            anchors.fill: parent
                            enabled: card.cardState.powerActs
                            onClicked: card.cardState.tapPower()
                            Accessible.role: Accessible.Button
                            Accessible.name: card.cardState.powerName
                            Accessible.ignored: !enabled
                            Accessible.onPressAction: card.cardState.tapPower()
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    Text {
                        objectName: "cardStatus"
                        text: card.cardState.statusText
                        color: card.tone
                        font.pixelSize: 10
                        font.weight: Font.ExtraBold
                        font.letterSpacing: 1
                    }
                    Text {
                        objectName: "cardName"
                        Layout.fillWidth: true
                        text: card.cardState.profile.name
                        color: Neon.grey
                        font.pixelSize: 11
                        elide: Text.ElideRight
                    }
                    Row {
                        objectName: "cardTotals"
                        spacing: 8
                        Repeater {
                            model: [
                                { "glyph": Icons.arrowDown, "tone": Neon.cyan, "name": "cardDown" },
                                { "glyph": Icons.arrowUp, "tone": Neon.violet, "name": "cardUp" }
                            ]
                            delegate: Row {
                                required property var modelData
                                required property int index
                                spacing: 2
                                NeonIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    glyph: parent.modelData.glyph
                                    size: 13
                                    color: parent.modelData.tone
                                }
                                Text {
                                    objectName: parent.modelData.name
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: parent.index === 0 ? card.cardState.downTotal
                                                             : card.cardState.upTotal
                                    color: parent.modelData.tone
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                    }
                }

                // Two halves: the own address; the badge over the server's address.
                Item {
                    id: bottomRow
                    Layout.fillWidth: true
                    implicitHeight: Math.max(ownAddress.implicitHeight, serverColumn.implicitHeight)
                    readonly property real half: (width - 10) / 2

                    KeyValue {
                        id: ownAddress
                        objectName: "cardYourIp"
                        width: bottomRow.half
                        anchors.verticalCenter: parent.verticalCenter
                        key: "YOUR IP"
                        value: card.cardState.realIp
                    }
                    Column {
                        id: serverColumn
                        x: bottomRow.width - bottomRow.half
                        width: bottomRow.half
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        NeonStatusBadge {
                            objectName: "cardBadge"
                            connected: card.cardState.connected
                        }
                        KeyValue {
                            objectName: "cardPevIp"
                            width: parent.width
                            key: "PEV IP"
                            value: card.cardState.pevIp
                        }
                    }
                }
            }
        }
    }
}
