import QtQuick
import QtQuick.Templates as T
import Mirask

// The payment confirmation over a dark barrier: a glowing ring draws itself, a tick is drawn
// into it, dots fly out, then the thanks, the order and "View my order" slide in. Only that
// button closes it. Open it with PaymentReceivedDialog.show(item, number, total).
T.Popup {
    id: dialog
    objectName: "paymentReceived"

    property string number
    property string total
    readonly property PaymentReceivedState paymentState: PaymentReceivedState {
        number: dialog.number
        total: dialog.total
    }
    // The length of the entrance and the exit, as for any general modal dialog.
    readonly property int transitionDuration: 200

    modal: true
    dim: true
    // Keys go to the dialog, not to what lies beneath it.
    focus: true
    closePolicy: T.Popup.NoAutoClose
    padding: 0
    // Centred, as large as its content, no larger than the window (it scrolls then).
    anchors.centerIn: parent
    width: parent ? Math.min(column.naturalWidth, parent.width) : 0
    height: parent ? Math.min(column.implicitHeight, parent.height) : 0

    T.Overlay.modal: Rectangle {
        objectName: "paymentReceivedBarrier"
        color: Neon.alpha(Neon.black, 85)
        Behavior on opacity { NumberAnimation { duration: dialog.transitionDuration } }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: dialog.transitionDuration }
        NumberAnimation {
            property: "scale"; from: 0.94; to: 1; duration: dialog.transitionDuration
            easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }
    // The entrance run backwards: the ease-out reversed in time is the ease-in.
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: dialog.transitionDuration }
        NumberAnimation {
            property: "scale"; from: 1; to: 0.94; duration: dialog.transitionDuration
            easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 1, 1, 1, 1]
        }
    }

    onAboutToShow: paymentState.start()
    onClosed: paymentState.notifyClosed()

    contentItem: Flickable {
        objectName: "paymentReceivedScroll"
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            readonly property real naturalWidth: Math.max(mark.width, titleShape.implicitWidth,
                                                          body.implicitWidth, button.implicitWidth)
            width: parent.width

            Item {
                id: mark
                width: 180
                height: 180
                anchors.horizontalCenter: parent.horizontalCenter

                TickPainter {
                    objectName: "tickPainter"
                    // Room for the glow and the outermost dots beyond the 180 × 180 canvas.
                    overflow: 24
                    anchors.fill: parent
                    anchors.margins: -overflow
                    ring: dialog.paymentState.ring
                    tick: dialog.paymentState.tick
                    burst: dialog.paymentState.burst
                }
            }

            Column {
                id: textBlock
                objectName: "paymentReceivedText"
                width: parent.width
                opacity: dialog.paymentState.text
                transform: Translate { y: (1 - dialog.paymentState.text) * textBlock.height / 4 }

                Item {
                    width: parent.width
                    height: title.height

                    Text {
                        id: titleShape
                        width: parent.width
                        text: title.text
                        font: title.font
                        color: title.color
                        wrapMode: title.wrapMode
                        horizontalAlignment: title.horizontalAlignment
                        visible: false
                    }
                    NeonGlow {
                        objectName: "paymentReceivedTitleGlow"
                        anchors.fill: titleShape
                        source: titleShape
                        blurRadius: 18
                    }
                    Text {
                        id: title
                        objectName: "paymentReceivedTitle"
                        width: parent.width
                        text: "Thank you for your payment"
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        color: Neon.green
                        font.pixelSize: 26
                        font.bold: true
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                }

                Text {
                    id: body
                    objectName: "paymentReceivedBody"
                    width: parent.width
                    text: dialog.paymentState.body
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Neon.alpha(Neon.white, 70)
                    font.pixelSize: 15
                    // A line box of 1.5 times the size.
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 1.5 * font.pixelSize
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }

                NeonButton {
                    id: button
                    objectName: "viewOrderButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "View my order"
                    color: Neon.green
                    tapAction: function() { dialog.close() }
                }
            }
        }
    }
}
