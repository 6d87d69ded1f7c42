import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mirask

// The themed text field. Qt 6.4's Material text field is an underline with an inline
// placeholder and takes no outline, corner radius, fill or floating label through properties,
// so this field draws them: a filled, rounded outline that opens around the label floating on
// its top edge. Text, cursor and selection stay the style's.
TextField {
    id: field

    // Rests inside the field while it is empty and unfocused, else floats on the outline.
    property string label

    readonly property bool labelFloats: activeFocus || length > 0 || preeditText.length > 0
    readonly property color outlineColor: !enabled ? Material.hintTextColor
        : activeFocus ? Neon.theme.textFieldFocusedOutline : Neon.theme.textFieldOutline
    readonly property real outlineWidth: enabled && activeFocus
        ? Neon.theme.textFieldFocusedOutlineWidth : Neon.theme.textFieldOutlineWidth
    // The part of the top edge left open for the floating label.
    readonly property real gapStart: labelFloats && label.length > 0
        ? labelText.x - Neon.theme.textFieldLabelGap : width
    readonly property real gapEnd: labelFloats && label.length > 0
        ? labelText.x + labelText.implicitWidth + Neon.theme.textFieldLabelGap : width

    leftPadding: 12
    rightPadding: 12
    topPadding: 16
    bottomPadding: 16
    implicitHeight: contentHeight + topPadding + bottomPadding

    background: Item {
        implicitWidth: 200

        Rectangle {
            objectName: "neonTextFieldFill"
            anchors.fill: parent
            radius: Neon.theme.textFieldRadius
            color: Neon.theme.textFieldFill
        }

        // The outline in three clipped pieces: left of the gap, right of it, and beneath it.
        Repeater {
            model: [
                { "name": "neonTextFieldOutline", "x": 0, "y": 0,
                  "width": field.gapStart, "height": field.height },
                { "name": "neonTextFieldOutlineRight", "x": field.gapEnd, "y": 0,
                  "width": field.width - field.gapEnd, "height": field.height },
                { "name": "neonTextFieldOutlineBelowLabel", "x": field.gapStart,
                  "y": Math.ceil(field.outlineWidth), "width": field.gapEnd - field.gapStart,
                  "height": field.height - Math.ceil(field.outlineWidth) }
            ]
            delegate: Item {
                required property var modelData
                x: modelData.x
                y: modelData.y
                width: Math.max(0, modelData.width)
                height: Math.max(0, modelData.height)
                clip: true
                Rectangle {
                    objectName: parent.modelData.name
                    x: -parent.x
                    y: -parent.y
                    width: field.width
                    height: field.height
                    radius: Neon.theme.textFieldRadius
                    color: "transparent"
                    border.color: field.outlineColor
                    border.width: field.outlineWidth
                }
            }
        }
    }

    Text {
        id: labelText
        objectName: "neonTextFieldLabel"
        x: field.leftPadding
        y: field.labelFloats ? -height / 2 : (field.height - height) / 2
        text: field.label
        color: Neon.theme.textFieldLabel
        font.family: field.font.family
        font.pixelSize: field.labelFloats ? Math.round(field.font.pixelSize * 0.75)
                                          : field.font.pixelSize
    }
}
