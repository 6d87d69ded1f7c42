import QtQuick
import QtTest
import Mirask

Item {
    id: stage
    width: 400
    height: 200

    Component {
        id: fieldComponent
        NeonTextField { width: 300; label: "Email" }
    }

    TestCase {
        name: "NeonTextField"
        when: windowShown

        function test_outline_data() {
            return [
                { tag: "unfocused", focused: false, outline: "#5900F0FF", width: 1 },
                { tag: "focused", focused: true, outline: "#FF00F0FF", width: 1.6 }
            ];
        }

        function test_outline(data) {
            const field = createTemporaryObject(fieldComponent, stage);
            verify(field);
            if (data.focused) {
                field.forceActiveFocus();
                tryCompare(field, "activeFocus", true);
            }
            const outline = findChild(field, "neonTextFieldOutline");
            verify(Qt.colorEqual(outline.border.color, data.outline), String(outline.border.color));
            compare(outline.border.width, data.width);
            compare(outline.radius, 10);
            const fill = findChild(field, "neonTextFieldFill");
            verify(Qt.colorEqual(fill.color, "#99130A21"), String(fill.color));
            compare(fill.radius, 10);
            const label = findChild(field, "neonTextFieldLabel");
            verify(Qt.colorEqual(label.color, "#FFA1A1AA"), String(label.color));
        }

        function test_outline_opens_around_floating_label() {
            const field = createTemporaryObject(fieldComponent, stage);
            verify(field);
            const label = findChild(field, "neonTextFieldLabel");
            // Resting inside: the outline is whole.
            compare(field.gapStart, field.width);
            verify(label.y > 0);
            field.text = "demo";
            // Floating on the top edge, with 4 px open on either side.
            compare(label.y, -label.height / 2);
            compare(field.gapStart, label.x - 4);
            compare(field.gapEnd, label.x + label.implicitWidth + 4);
        }
    }
}
