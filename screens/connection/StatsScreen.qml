import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mirask

// The full page of one profile (`profile`): a large power control, its status, the time
// connected, where the node stands, both addresses, the rates with the totals and the last
// minute of traffic. Each part binds to the one value it shows (see StatsScreenState).
Page {
    id: screen
    objectName: "statsScreen"

    property profile profile
    readonly property StatsScreenState screenState: StatsScreenState {
        profile: screen.profile
    }
    readonly property real margin: 20
    readonly property real gap: 14

    background: NeonBackground {}

    header: ToolBar {
        ToolButton {
            objectName: "statsBack"
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: "Back"
            onClicked: Navigator.back()
            contentItem: NeonIcon {
                glyph: Icons.back
                size: 24
                color: Neon.white
            }
        }
        NeonLogo {
            anchors.centerIn: parent
            size: 20
        }
    }

    Flickable {
        objectName: "statsScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 2 * screen.gap
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: screen.margin
            y: screen.gap
            width: parent.width - 2 * screen.margin
            spacing: screen.gap

            Text {
                objectName: "statsName"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: screen.screenState.profile.name
                color: Neon.grey
                font.pixelSize: 18
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }

            GlowRing {
                id: power
                objectName: "statsPower"
                width: 150
                height: 150
                anchors.horizontalCenter: parent.horizontalCenter
                tone: screen.screenState.statusColor
                ringWidth: 3
                toneGlowPercent: 60
                toneGlowRadius: 26
                haloPercent: 40
                haloRadius: 50

                NeonIcon {
                    objectName: "statsPowerIcon"
                    anchors.centerIn: parent
                    glyph: Icons.power
                    size: 64
                    color: power.tone
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: screen.screenState.tapPower()
                    Accessible.role: Accessible.Button
                    Accessible.name: screen.screenState.powerName || screen.screenState.statusText
                    Accessible.onPressAction: screen.screenState.tapPower()
                }
            }

            Text {
                objectName: "statsStatus"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: screen.screenState.statusText
                color: screen.screenState.statusColor
                font.pixelSize: 16
                font.weight: Font.ExtraBold
                font.letterSpacing: 3
                horizontalAlignment: Text.AlignHCenter
            }

            Item {
                width: parent.width
                height: badge.height * badge.scale
                NeonStatusBadge {
                    id: badge
                    objectName: "statsBadge"
                    anchors.horizontalCenter: parent.horizontalCenter
                    connected: screen.screenState.connected
                    large: true
                    scale: Math.min(1, parent.width / implicitWidth)
                    transformOrigin: Item.Top
                }
            }

            Text {
                objectName: "statsTime"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: screen.screenState.timeText
                color: Neon.grey
                font.pixelSize: 18
                horizontalAlignment: Text.AlignHCenter
            }

            NeonCard {
                objectName: "statsPlaceCard"
                width: parent.width
                color: screen.screenState.statusColor
                Accessible.role: Accessible.Pane
                Accessible.name: "Location " + place.placeState.firstLine
                                 + (place.placeState.secondLine.length > 0 ? ", " + place.placeState.secondLine : "")
                // Laid out rather than bound: the place's width follows its text's.
                RowLayout {
                    width: parent.width
                    GeoPlace {
                        id: place
                        objectName: "statsPlace"
                        Layout.fillWidth: true
                        query: screen.screenState.server
                        geo: screen.screenState.profile.geo
                        label: screen.screenState.profile.name
                        flagSize: 64
                        large: true
                    }
                }
            }

            // Two cards side by side, of equal width and of the height of the taller.
            Row {
                width: parent.width
                spacing: 12
                NeonCard {
                    id: ownCard
                    width: (parent.width - parent.spacing) / 2
                    height: Math.max(ownCard.implicitHeight, serverCard.implicitHeight)
                    color: Neon.cyan
                    InfoBlock {
                        objectName: "yourIp"
                        width: parent.width
                        label: "YOUR IP"
                        value: screen.screenState.realIp
                    }
                }
                NeonCard {
                    id: serverCard
                    width: (parent.width - parent.spacing) / 2
                    height: ownCard.height
                    color: Neon.purple
                    InfoBlock {
                        objectName: "pevIp"
                        width: parent.width
                        label: "PEV IP"
                        value: screen.screenState.pevIp
                    }
                }
            }

            Row {
                width: parent.width
                spacing: 12
                NeonCard {
                    id: downCard
                    width: (parent.width - parent.spacing) / 2
                    height: Math.max(downCard.implicitHeight, upCard.implicitHeight)
                    color: Neon.cyan
                    InfoBlock {
                        objectName: "downRate"
                        width: parent.width
                        label: "DOWNLOAD"
                        value: screen.screenState.downRate
                        sub: "Total " + screen.screenState.downTotal
                        valueColor: Neon.cyan
                    }
                }
                NeonCard {
                    id: upCard
                    width: (parent.width - parent.spacing) / 2
                    height: downCard.height
                    color: Neon.violet
                    InfoBlock {
                        objectName: "upRate"
                        width: parent.width
                        label: "UPLOAD"
                        value: screen.screenState.upRate
                        sub: "Total " + screen.screenState.upTotal
                        valueColor: Neon.violet
                    }
                }
            }

            NeonCard {
                objectName: "statsTrafficCard"
                width: parent.width
                color: Neon.cyan
                Accessible.role: Accessible.Pane
                Accessible.name: "TRAFFIC Down " + screen.screenState.downRate
                                 + ", Up " + screen.screenState.upRate

                Column {
                    width: parent.width
                    spacing: 12

                    Item {
                        width: parent.width
                        height: Math.max(heading.implicitHeight, legend.implicitHeight)
                        Text {
                            id: heading
                            anchors.verticalCenter: parent.verticalCenter
                            text: "TRAFFIC"
                            color: Neon.grey
                            font.pixelSize: 12
                            font.letterSpacing: 2
                        }
                        Row {
                            id: legend
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            NeonIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                glyph: Icons.circle
                                size: 9
                                color: Neon.cyan
                            }
                            Text {
                                text: "Down"
                                color: Neon.grey
                                font.pixelSize: 12
                            }
                            Item { width: 6; height: 1 }
                            NeonIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                glyph: Icons.circle
                                size: 9
                                color: Neon.violet
                            }
                            Text {
                                text: "Up"
                                color: Neon.grey
                                font.pixelSize: 12
                            }
                        }
                    }

                    Item {
                        width: parent.width
                        height: 150
                        GraphPainter {
                            objectName: "statsGraph"
                            // Room for the glow around the 150-high canvas.
                            overflow: 18
                            anchors.fill: parent
                            anchors.margins: -overflow
                            down: screen.screenState.downHistory
                            up: screen.screenState.upHistory
                        }
                    }
                }
            }
        }
    }
}
