import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Mirask

// The application's action button. It is enabled exactly when it has an action; without one
// it is grey, glowless and inert. It has no pressed, hover or focus look and keyboard focus
// passes it by. A button to screen readers too: named by its caption, pressed like a tap.
T.AbstractButton {
    id: button

    property string label
    property color color: Neon.cyan
    // A function without arguments, or null for an inert button.
    property var tapAction: null

    readonly property bool hasAction: typeof tapAction === "function"
    readonly property color tone: hasAction ? color : Neon.grey

    // Qt 6.4's linter takes any call of a `var` property for a mistake; this one holds a
    // function or nothing, and is called only when it holds a function.
    function act() {
        if (hasAction)
            tapAction(); // qmllint disable type
    }

    text: label
    // Named at once, whether or not a screen reader is running yet; Qt's press action does
    // not click a button by itself.
    Accessible.name: label
    Accessible.onPressAction: button.act()
    enabled: hasAction
    focusPolicy: Qt.NoFocus
    activeFocusOnTab: false
    hoverEnabled: false
    // The ambient text size, in the caption's weight and spacing.
    font.weight: Font.Bold
    font.letterSpacing: 1.4

    leftPadding: 24
    rightPadding: 24
    topPadding: 14
    bottomPadding: 14
    implicitWidth: caption.implicitWidth + leftPadding + rightPadding
    implicitHeight: caption.implicitHeight + topPadding + bottomPadding
    // It takes the whole width its parent allows: a layout gives it through fillWidth; any
    // other parent (a Column too) lends its width, never less than the caption needs. A Row,
    // Grid or Flow leaves the width unbounded, so there it hugs its caption. An owner that
    // sets a width or anchors overrides all of this.
    Layout.fillWidth: true
    width: {
        const p = parent;
        const unbounded = !p || p instanceof RowLayout || p instanceof ColumnLayout
            || p instanceof GridLayout || p instanceof Row || p instanceof Grid
            || p instanceof Flow;
        return unbounded ? implicitWidth : Math.max(implicitWidth, p.width);
    }

    background: Item {
        NeonShapeGlow {
            objectName: "neonButtonGlow"
            anchors.fill: parent
            radius: frame.radius
            color: Neon.alpha(button.tone, 50)
            blurRadius: 12
            visible: button.hasAction
        }
        NeonShapeGlow {
            objectName: "neonButtonHalo"
            anchors.fill: parent
            radius: frame.radius
            color: Neon.alpha(Neon.purple, 35)
            blurRadius: 22
            visible: button.hasAction
        }
        Rectangle {
            id: frame
            objectName: "neonButtonFrame"
            anchors.fill: parent
            radius: 10
            color: "transparent"
            border.width: 2
            border.color: button.tone
        }
    }

    contentItem: Text {
        id: caption
        objectName: "neonButtonCaption"
        text: button.label.toUpperCase()
        color: button.tone
        font: button.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    onClicked: button.act()
}
