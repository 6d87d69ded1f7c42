import QtQuick
import Mirask

// One location of the trial picker: its flag (a spinner while its trial is being started)
// and its name. A tap runs `tapAction` when there is one.
Item {
    id: tile
    objectName: "trialTile"

    property var location: ({})
    property bool busy: false
    // A function without arguments, or null: the tile then ignores taps.
    property var tapAction: null

    readonly property TrialTileState tileState: TrialTileState {
        location: tile.location
        busy: tile.busy
    }
    readonly property bool acts: typeof tapAction === "function"

    // Qt 6.4's linter takes any call of a `var` property for a mistake; this one holds a
    // function or nothing, and is called only when it holds a function.
    function act() {
        if (acts)
            tapAction(); // qmllint disable type
    }

    implicitHeight: card.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: (location.name || "") + (busy ? ", setting up" : "")
    Accessible.onPressAction: tile.act()

    NeonCard {
        id: card
        anchors.fill: parent
        color: tile.busy ? Neon.purple : Neon.cyan
        padding: 12

        Column {
            width: parent.width
            spacing: 8

            Item {
                objectName: "trialTileSlot"
                width: parent.width
                height: 44
                FlagBadge {
                    objectName: "trialTileFlag"
                    anchors.centerIn: parent
                    visible: !tile.busy
                    size: 52
                    code: tile.tileState.code
                }
                Spinner {
                    objectName: "trialTileSpinner"
                    anchors.centerIn: parent
                    visible: tile.busy
                    spinning: visible
                    width: 24
                    height: 24
                    color: Neon.purple
                }
            }
            Text {
                objectName: "trialTileName"
                width: parent.width
                // Two lines are kept for every name, so tiles line up.
                height: 2 * fontMetrics.height
                text: tile.location.name || ""
                color: Neon.white
                font.pixelSize: 14
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                FontMetrics {
                    id: fontMetrics
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }
            }
            Text {
                objectName: "trialTileSettingUp"
                width: parent.width
                // Its room is kept, so a busy tile keeps its size.
                opacity: tile.busy ? 1 : 0
                text: "Setting up..."
                color: Neon.grey
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    // Over the card, which would keep the press to itself.
    Item {
        anchors.fill: parent
        TapHandler {
            onTapped: tile.act()
        }
    }
}
