import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Mirask

Item {
    id: stage
    width: 480
    height: 320

    Component {
        id: buttonComponent
        NeonButton {}
    }

    Component {
        id: focusChainComponent
        Column {
            property alias first: first
            property alias button: button
            property alias last: last
            TextField { id: first; objectName: "first"; width: 200 }
            NeonButton { id: button; label: "Sign in"; color: Neon.cyan; tapAction: function() {} }
            TextField { id: last; objectName: "last"; width: 200 }
        }
    }

    // Parents of every kind, each holding one button.
    Component {
        id: plainParent
        Item { property alias button: b; NeonButton { id: b; label: "Retry"; tapAction: null } }
    }
    Component {
        id: columnParent
        Column { property alias button: b; NeonButton { id: b; label: "Retry"; tapAction: null } }
    }
    Component {
        id: rowParent
        Row { property alias button: b; NeonButton { id: b; label: "Retry"; tapAction: null } }
    }
    Component {
        id: ownerSized
        Item {
            property alias button: b
            NeonButton { id: b; label: "Retry"; tapAction: null; width: 120 }
        }
    }

    Component {
        id: layoutComponent
        ColumnLayout {
            property alias button: inLayout
            NeonButton { id: inLayout; label: "Retry"; color: Neon.cyan; tapAction: null }
        }
    }

    TestCase {
        name: "NeonButton"
        when: windowShown

        property int calls: 0

        function makeButton(props) {
            const button = createTemporaryObject(buttonComponent, stage, props);
            verify(button);
            return button;
        }

        function test_taps_data() {
            return [
                { tag: "with an action", withAction: true, tone: Neon.green, calls: 2 },
                { tag: "inert", withAction: false, tone: Neon.grey, calls: 0 }
            ];
        }

        function test_taps(data) {
            calls = 0;
            const button = makeButton({
                label: "View my order",
                color: Neon.green,
                tapAction: data.withAction ? (() => calls += 1) : null
            });
            mouseClick(button);
            // The inset counts too.
            mouseClick(button, 3, 3);
            wait(50);
            compare(calls, data.calls);
            compare(button.enabled, data.withAction);
            const frame = findChild(button, "neonButtonFrame");
            const caption = findChild(button, "neonButtonCaption");
            verify(Qt.colorEqual(frame.border.color, data.tone), String(frame.border.color));
            verify(Qt.colorEqual(caption.color, data.tone), String(caption.color));
            compare(frame.border.width, 2);
            compare(frame.radius, 10);
            verify(Qt.colorEqual(frame.color, "transparent"));
        }

        function test_glows_only_with_an_action_data() {
            return [
                { tag: "with an action", withAction: true },
                { tag: "inert", withAction: false }
            ];
        }

        function test_glows_only_with_an_action(data) {
            const button = makeButton({ label: "Renew now", color: Neon.cyan,
                                        tapAction: data.withAction ? function() {} : null });
            const glow = findChild(button, "neonButtonGlow");
            const halo = findChild(button, "neonButtonHalo");
            compare(glow.visible, data.withAction);
            compare(halo.visible, data.withAction);
            compare(glow.blurRadius, 12);
            compare(halo.blurRadius, 22);
            if (data.withAction) {
                verify(Qt.colorEqual(glow.color, "#8000F0FF"), String(glow.color));
                verify(Qt.colorEqual(halo.color, "#59A855F7"), String(halo.color));
            }
        }

        function test_caption_upper_cased_data() {
            return [
                { tag: "Sign in", label: "Sign in", shown: "SIGN IN" },
                { tag: "Signing in...", label: "Signing in...", shown: "SIGNING IN..." },
                { tag: "Get a premium node", label: "Get a premium node",
                  shown: "GET A PREMIUM NODE" }
            ];
        }

        function test_caption_upper_cased(data) {
            const button = makeButton({ label: data.label, color: Neon.cyan, tapAction: null });
            const caption = findChild(button, "neonButtonCaption");
            compare(caption.text, data.shown);
            compare(caption.font.weight, Font.Bold);
            // Qt keeps letter spacing in 1/64 px.
            fuzzyCompare(caption.font.letterSpacing, 1.4, 1 / 64);
        }

        function test_size_is_caption_plus_inset() {
            const row = createTemporaryObject(rowParent, stage);
            verify(row);
            const caption = findChild(row.button, "neonButtonCaption");
            verify(caption.implicitWidth > 0);
            compare(row.button.width, caption.implicitWidth + 48);
            compare(row.button.height, caption.implicitHeight + 28);
        }

        function test_width_follows_the_parent_data() {
            return [
                { tag: "plain parent", parent: plainParent, props: { width: 300 }, width: 300 },
                { tag: "column with a width", parent: columnParent, props: { width: 300 },
                  width: 300 },
                { tag: "column sized by its content", parent: columnParent, props: {},
                  width: -1 },
                { tag: "row: unbounded", parent: rowParent, props: { width: 300 }, width: -1 },
                { tag: "parent narrower than the caption", parent: plainParent,
                  props: { width: 20 }, width: -1 },
                { tag: "owner sets a width", parent: ownerSized, props: { width: 300 },
                  width: 120 }
            ];
        }

        function test_width_follows_the_parent(data) {
            const holder = createTemporaryObject(data.parent, stage, data.props);
            verify(holder);
            const expected = data.width < 0 ? holder.button.implicitWidth : data.width;
            tryCompare(holder.button, "width", expected);
            verify(holder.button.implicitWidth > 48);
        }

        function test_takes_the_width_a_layout_gives() {
            const layout = createTemporaryObject(layoutComponent, stage, { width: 300 });
            verify(layout);
            tryCompare(layout.button, "width", 300);
        }

        function test_keyboard_focus_passes_it_by() {
            const chain = createTemporaryObject(focusChainComponent, stage);
            verify(chain);
            compare(chain.button.activeFocusOnTab, false);
            compare(chain.button.focusPolicy, Qt.NoFocus);
            chain.first.forceActiveFocus();
            tryCompare(chain.first, "activeFocus", true);
            keyClick(Qt.Key_Tab);
            tryCompare(chain.last, "activeFocus", true);
            mouseClick(chain.button);
            compare(chain.button.activeFocus, false);
            compare(chain.last.activeFocus, true);
        }
    }
}
