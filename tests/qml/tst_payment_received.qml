import QtQuick
import QtTest
import Mirask

Item {
    id: stage
    width: 420
    height: 760

    // Whatever lies under the barrier; it must never see a tap while the dialog is up.
    MouseArea {
        id: behind
        objectName: "behind"
        anchors.fill: parent
        property int taps: 0
        onClicked: taps += 1
    }

    TestCase {
        name: "PaymentReceived"
        when: windowShown

        property int closings: 0

        function currentDialog() {
            return findChild(stage.Window.contentItem, "paymentReceived");
        }

        function part(dialog, name) {
            const item = findChild(dialog.contentItem, name);
            verify(item, name);
            return item;
        }

        // Opens the dialog as the app does and waits for its entrance to finish.
        function show(number, total) {
            const state = PaymentReceivedDialog.show(stage, number, total);
            verify(state);
            state.closed.connect(() => closings += 1);
            const dialog = currentDialog();
            verify(dialog);
            tryCompare(dialog, "opened", true);
            compare(dialog.opacity, 1);
            compare(dialog.scale, 1);
            return { state: state, dialog: dialog };
        }

        function closeWithTheButton(dialog) {
            mouseClick(part(dialog, "viewOrderButton"));
            tryCompare(this, "closings", 1);
            // The dialog and its state go once closed.
            tryVerify(() => currentDialog() === null);
        }

        function init() {
            closings = 0;
            behind.taps = 0;
        }

        function cleanup() {
            const left = currentDialog();
            if (left) {
                left.close();
                tryVerify(() => currentDialog() === null);
            }
        }

        function test_texts_data() {
            return [
                { tag: "with a total", number: "1042", total: "$9.99",
                  body: "Payment received ($9.99).\nOrder #1042 is being processed." },
                { tag: "without a total", number: "77", total: "",
                  body: "Payment received.\nOrder #77 is being processed." }
            ];
        }

        function test_texts(data) {
            const shown = show(data.number, data.total);
            compare(part(shown.dialog, "paymentReceivedTitle").text, "Thank you for your payment");
            compare(part(shown.dialog, "paymentReceivedBody").text, data.body);
            compare(part(shown.dialog, "viewOrderButton").label, "View my order");
            closeWithTheButton(shown.dialog);
        }

        function test_stays_open_data() {
            return [
                { tag: "tap on the barrier above", x: 10, y: 10 },
                { tag: "tap on the barrier below", x: 410, y: 750 },
                { tag: "Escape", key: Qt.Key_Escape }
            ];
        }

        function test_stays_open(data) {
            const shown = show("1042", "$9.99");
            if (data.key !== undefined)
                keyClick(data.key);
            else
                mouseClick(stage, data.x, data.y);
            // Longer than the exit would take.
            wait(400);
            verify(shown.dialog.visible);
            verify(shown.dialog.opened);
            compare(closings, 0);
            compare(behind.taps, 0);
            closeWithTheButton(shown.dialog);
        }

        function test_only_the_button_closes_data() {
            return [
                { tag: "while the animation runs", toTheEnd: false },
                { tag: "once it has ended", toTheEnd: true }
            ];
        }

        function test_only_the_button_closes(data) {
            const shown = show("1042", "");
            if (data.toTheEnd) {
                tryCompare(shown.state, "progress", 1, 6000);
                compare(part(shown.dialog, "paymentReceivedText").opacity, 1);
            } else {
                verify(shown.state.progress < 1);
            }
            closeWithTheButton(shown.dialog);
            wait(100);
            compare(closings, 1);
            compare(behind.taps, 0);
        }
    }
}
