import QtQuick
import QtQuick.Controls
import Mirask

// Where a free trial node is set up: a grid of the offered locations; a tap starts the
// trial there and the page closes with the place's name. Messages with "Retry" or "Get a
// premium node" when there is nothing to pick.
Page {
    id: screen
    objectName: "trialPickerScreen"

    title: "Start free trial"

    readonly property TrialPickerScreenState pickerState: TrialPickerScreenState {
        objectName: "trialPickerState"
        page: screen
        onMessage: (text, milliseconds) => messageBar.show(text, milliseconds)
    }
    readonly property real margin: 20
    readonly property real gap: 12

    header: ToolBar {
        ToolButton {
            objectName: "trialBack"
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: "Back"
            Accessible.onPressAction: Navigator.back()
            onClicked: Navigator.back()
            contentItem: NeonIcon {
                glyph: Icons.back
                size: 24
                color: Neon.white
            }
        }
        Label {
            objectName: "trialTitle"
            anchors.centerIn: parent
            text: screen.title
            textFormat: Text.PlainText
        }
    }

    BusyIndicator {
        objectName: "trialProgress"
        anchors.centerIn: parent
        visible: screen.pickerState.shown === TrialPickerScreenState.Loading
        running: visible
        Accessible.name: "Loading"
    }

    // The failure, "already used" and "nothing offered" messages.
    Column {
        objectName: "trialMessage"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * screen.margin, 420)
        spacing: 24
        visible: screen.pickerState.shown === TrialPickerScreenState.Failed
            || screen.pickerState.shown === TrialPickerScreenState.Used
            || screen.pickerState.shown === TrialPickerScreenState.Unavailable

        Text {
            objectName: "trialMessageText"
            width: parent.width
            text: screen.pickerState.messageText
            // A failure is announced; the other messages are read as the page's text.
            Accessible.role: screen.pickerState.shown === TrialPickerScreenState.Failed
                ? Accessible.AlertMessage : Accessible.StaticText
            Accessible.name: text
            color: screen.pickerState.shown === TrialPickerScreenState.Failed ? Neon.red : Neon.white
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        NeonButton {
            id: retry
            objectName: "trialRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: screen.pickerState.shown === TrialPickerScreenState.Failed
            label: "Retry"
            color: Neon.cyan
            tapAction: () => screen.pickerState.retry()
        }
        NeonButton {
            objectName: "trialPremium"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !retry.visible
            label: "Get a premium node"
            color: Neon.purple
            tapAction: () => screen.pickerState.showNodes()
        }
    }

    Flickable {
        id: scroller
        objectName: "trialLocations"
        anchors.fill: parent
        visible: screen.pickerState.shown === TrialPickerScreenState.Choosing
        contentWidth: width
        contentHeight: column.height + 2 * screen.margin
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        Column {
            id: column
            x: screen.margin
            y: screen.margin
            width: scroller.width - 2 * screen.margin
            spacing: 10

            Text {
                objectName: "trialHeading"
                width: parent.width
                text: "CHOOSE YOUR TRIAL LOCATION"
                Accessible.role: Accessible.Heading
                Accessible.name: text
                color: Neon.grey
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 2.5
                elide: Text.ElideRight
            }
            Text {
                objectName: "trialDays"
                width: parent.width
                bottomPadding: 8
                text: screen.pickerState.daysLine
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Neon.grey
                font.pixelSize: 14
                wrapMode: Text.WordWrap
            }
            Grid {
                id: grid
                objectName: "trialGrid"
                width: parent.width
                columns: screen.pickerState.columnsFor(width)
                spacing: screen.gap
                readonly property real tileWidth: (width - (columns - 1) * spacing) / columns

                Repeater {
                    model: screen.pickerState.locations
                    delegate: TrialTile {
                        required property var modelData
                        required property int index
                        width: grid.tileWidth
                        location: modelData
                        busy: screen.pickerState.picking === modelData.id
                        tapAction: screen.pickerState.picking === ""
                            ? () => screen.pickerState.pickAt(index) : null
                    }
                }
            }
        }
    }

    NeonMessageBar {
        id: messageBar
        objectName: "trialMessageBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
    }
}
