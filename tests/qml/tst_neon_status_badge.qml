import QtQuick
import QtTest
import Mirask

Item {
    id: stage
    width: 400
    height: 200

    Component {
        id: badgeComponent
        NeonStatusBadge {}
    }

    TestCase {
        name: "NeonStatusBadge"
        when: windowShown

        function test_look_data() {
            return [
                { tag: "connected, large", connected: true, large: true, text: "CONNECTED",
                  tone: "#FF00FF9C", fontSize: 12, dot: 8, gap: 8, insetX: 12, insetY: 5 },
                { tag: "connected, small", connected: true, large: false, text: "CONNECTED",
                  tone: "#FF00FF9C", fontSize: 9, dot: 6, gap: 6, insetX: 8, insetY: 3 },
                { tag: "not connected, large", connected: false, large: true,
                  text: "NOT CONNECTED", tone: "#FFFF4D6D", fontSize: 12, dot: 8, gap: 8,
                  insetX: 12, insetY: 5 },
                { tag: "not connected, small", connected: false, large: false,
                  text: "NOT CONNECTED", tone: "#FFFF4D6D", fontSize: 9, dot: 6, gap: 6,
                  insetX: 8, insetY: 3 }
            ];
        }

        function test_look(data) {
            const badge = createTemporaryObject(badgeComponent, stage,
                                                { connected: data.connected, large: data.large });
            verify(badge);
            const text = findChild(badge, "badgeText");
            const dot = findChild(badge, "badgeDot");
            const frame = findChild(badge, "badgeFrame");

            compare(text.text, data.text);
            verify(Qt.colorEqual(text.color, data.tone), String(text.color));
            compare(text.font.pixelSize, data.fontSize);
            compare(text.font.weight, Font.ExtraBold);
            compare(text.font.letterSpacing, 1.5);

            compare(dot.width, data.dot);
            compare(dot.height, data.dot);
            verify(Qt.colorEqual(dot.color, data.tone), String(dot.color));

            // Dot, gap and text in one line inside the insets (once the row is laid out).
            tryVerify(() => text.mapToItem(badge, 0, 0).x === data.insetX + data.dot + data.gap,
                      1000, "text at " + text.mapToItem(badge, 0, 0).x);
            compare(dot.mapToItem(badge, 0, 0).x, data.insetX);
            compare(text.mapToItem(badge, 0, 0).y, data.insetY);
            compare(badge.width, data.insetX * 2 + data.dot + data.gap + text.implicitWidth);
            compare(badge.height, data.insetY * 2 + text.implicitHeight);

            // Frame: C at 8 % fill, C at 85 % border 1.2 px, pill ends.
            compare(Math.round(frame.color.a * 255), 0x14);
            compare(Math.round(frame.border.color.a * 255), 0xD9);
            compare(frame.border.width, 1.2);
            compare(frame.radius, frame.height / 2);
        }
    }
}
