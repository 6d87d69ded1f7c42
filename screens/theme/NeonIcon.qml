import QtQuick
import Mirask

// One icon of the Icons set: `glyph` (e.g. Icons.power) at `size` pixels in `color`.
Text {
    property string glyph
    property real size: 24

    text: glyph
    font.family: Icons.family
    font.pixelSize: size
    renderType: Text.QtRendering
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    // Decorative by itself: the control that holds it carries the accessible name.
    Accessible.ignored: true
}
