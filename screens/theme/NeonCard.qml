import QtQuick
import QtQuick.Templates as T
import Mirask

// A framed, glowing panel around its content, inset by the padding (padding sets all four
// sides; leftPadding, topPadding, rightPadding and bottomPadding set one each).
T.Pane {
    id: card

    // Border and glow; the fill stays the dark surface whatever this is.
    property color color: Neon.cyan

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 16

    background: Item {
        NeonShapeGlow {
            objectName: "neonCardGlow"
            anchors.fill: parent
            radius: frame.radius
            color: Neon.alpha(card.color, 15)
            blurRadius: 14
        }
        Rectangle {
            id: frame
            objectName: "neonCardFrame"
            anchors.fill: parent
            radius: 14
            color: Neon.alpha(Neon.surface, 60)
            border.width: 1
            border.color: Neon.alpha(card.color, 40)
        }
    }
}
