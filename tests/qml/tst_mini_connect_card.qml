import QtQuick
import QtQuick.Controls
import QtTest
import Mirask
import MiraskTest

// A connection card and its statistics screen through a whole connection, driven by a
// scripted engine: texts, colours, which control acts, what one sample changes, the renewal
// prompt, and TabSwitch.showTab closing pages.
Item {
    id: stage
    width: 420
    height: 760

    readonly property string ovpn: "client\nremote 203.0.113.5 1194\n"

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Column {
            x: 16
            y: 16
            width: stage.width - 32
            spacing: 16
            MiniConnectCard {
                id: card
                width: parent.width
            }
            MiniConnectCard {
                id: stopped
                width: parent.width
            }
        }

        function pushPage(url, properties) {
            return push(url, properties);
        }
        function popPage() {
            pop();
        }
        function popToFirst() {
            pop(null);
        }
    }

    TestCase {
        id: test
        name: "MiniConnectCard"
        when: windowShown

        readonly property color cyan: "#00F0FF"
        readonly property color purple: "#A855F7"
        readonly property color green: "#00FF9C"
        readonly property color red: "#FF4D6D"

        function initTestCase() {
            EngineScript.install();
            tryCompare(Connector, "realIp", "198.51.100.23");
            Navigator.attach(stack);
            card.profile = EngineScript.profile("Frankfurt", stage.ovpn);
            stopped.profile = EngineScript.profile("Toronto", "remote 192.0.2.9 443", "expired",
                                                   "2025-01-31");
        }

        function cleanupTestCase() {
            Navigator.popToFirst();
            Navigator.attach(null);
            EngineScript.reset();
        }

        function named(root, name) {
            const item = findChild(root, name);
            verify(item, name);
            return item;
        }

        // Taps an item once the pages have stopped moving.
        function tap(item) {
            tryCompare(stack, "busy", false);
            mouseClick(item, item.width / 2, item.height / 2);
        }

        // The card's status, colour and power control; the spinner's part only while the
        // list is the page shown (the pages beneath the top one are hidden).
        function cardLooks(text, colour, acting) {
            compare(named(card, "cardStatus").text, text);
            verify(Qt.colorEqual(named(card, "cardStatus").color, colour), text);
            verify(Qt.colorEqual(named(card, "cardPowerRing").border.color, colour), text);
            if (Navigator.depth === 1) {
                compare(named(card, "cardPowerIcon").visible, acting);
                compare(named(card, "cardSpinner").visible, !acting);
            }
        }

        function screenLooks(screen, text, colour) {
            compare(named(screen, "statsStatus").text, text);
            verify(Qt.colorEqual(named(screen, "statsStatus").color, colour), text);
            verify(Qt.colorEqual(named(screen, "statsPowerRing").border.color, colour), text);
            compare(named(screen, "statsBadge").connected, text === "CONNECTED");
        }

        function test_1_a_whole_connection() {
            compare(Navigator.depth, 1);
            cardLooks("DISCONNECTED", cyan, true);
            compare(named(card, "cardDown").text, "0.0 KB");
            compare(named(card, "cardUp").text, "0.0 KB");
            compare(named(named(card, "cardPevIp"), "kvValue").text, "203.0.113.5");
            compare(named(named(card, "cardYourIp"), "kvValue").text, "198.51.100.23");
            tryCompare(named(card, "geoPlaceFirstLine"), "text", "Germany");

            // The power control connects the card's profile.
            tap(named(card, "cardPower"));
            compare(EngineScript.calls[EngineScript.calls.length - 1], "connect " + stage.ovpn);
            EngineScript.stage("connecting");
            cardLooks("CONNECTING", purple, false);
            compare(named(card, "cardBadge").connected, false);

            // The spinner does nothing of its own: the tap opens the statistics screen.
            const calls = EngineScript.calls.length;
            tap(named(card, "cardPower"));
            compare(Navigator.depth, 2);
            compare(EngineScript.calls.length, calls);
            const screen = stack.currentItem;
            compare(screen.objectName, "statsScreen");
            compare(named(screen, "statsName").text, "Frankfurt");
            screenLooks(screen, "CONNECTING", purple);
            compare(named(screen, "statsTime").text, "");
            // Inert while busy.
            tap(named(screen, "statsPower"));
            compare(EngineScript.calls.length, calls);

            EngineScript.stage("connected");
            screenLooks(screen, "CONNECTED", green);
            cardLooks("CONNECTED", green, true);
            compare(named(card, "cardBadge").connected, true);
            EngineScript.bytes(0, 0, "00:00:01");
            EngineScript.bytes(2048, 1024, "00:00:02");
            compare(named(screen, "statsTime").text, "00:00:02");
            compare(named(named(screen, "downRate"), "infoValueLine").text, "2.0 KB/s");
            compare(named(named(screen, "downRate"), "infoSubLine").text, "Total 2.0 KB");
            compare(named(named(screen, "upRate"), "infoValueLine").text, "1.0 KB/s");
            compare(named(named(screen, "pevIp"), "infoValueLine").text, "203.0.113.5");
            compare(named(screen, "statsGraph").down.length, 2);
            compare(named(card, "cardDown").text, "2.0 KB");
            compare(named(card, "cardGraph").up.length, 2);

            // One sample: only the time line, the rates and totals and the graphs change.
            const watched = [
                [named(screen, "statsStatus"), "textChanged", 0],
                [named(screen, "statsStatus"), "colorChanged", 0],
                [named(screen, "statsPowerRing").border, "colorChanged", 0],
                [named(screen, "statsBadge"), "connectedChanged", 0],
                [named(named(screen, "yourIp"), "infoValueLine"), "textChanged", 0],
                [named(named(screen, "pevIp"), "infoValueLine"), "textChanged", 0],
                [named(screen, "statsPlace"), "queryChanged", 0],
                [named(screen, "statsTime"), "textChanged", 1],
                [named(named(screen, "downRate"), "infoValueLine"), "textChanged", 1],
                [named(named(screen, "upRate"), "infoSubLine"), "textChanged", 1],
                [named(screen, "statsGraph"), "downChanged", 1],
                [named(screen, "statsGraph"), "upChanged", 1],
                [named(card, "cardStatus"), "textChanged", 0],
                [named(card, "cardBadge"), "connectedChanged", 0],
                [named(card, "cardDown"), "textChanged", 1],
                [named(card, "cardGraph"), "downChanged", 1],
                [named(card, "cardGraph"), "upChanged", 1]
            ];
            const counts = watched.map(() => 0);
            const counters = watched.map((w, i) => () => { counts[i] += 1; });
            watched.forEach((w, i) => w[0][w[1]].connect(counters[i]));
            EngineScript.bytes(6144, 3072, "00:00:03");
            watched.forEach((w, i) => w[0][w[1]].disconnect(counters[i]));
            for (let i = 0; i < watched.length; ++i)
                compare(counts[i], watched[i][2], watched[i][0] + " " + watched[i][1]);

            // Back to the list; the card disconnects.
            tap(named(screen, "statsBack"));
            tryCompare(Navigator, "depth", 1);
            tap(named(card, "cardPower"));
            compare(EngineScript.calls[EngineScript.calls.length - 1], "disconnect");
            EngineScript.stage("disconnecting");
            cardLooks("DISCONNECTING", purple, false);
            compare(named(card, "cardDown").text, "6.0 KB");
            EngineScript.stage("disconnected");
            cardLooks("DISCONNECTED", cyan, true);
            compare(named(card, "cardDown").text, "0.0 KB");
            compare(named(card, "cardGraph").down.length, 0);
        }

        function test_2_another_profile_leaves_the_card_idle() {
            tap(named(card, "cardPower"));
            EngineScript.stage("connecting");
            EngineScript.stage("connected");
            // The stopped card keeps its own look whatever the other card does.
            compare(named(stopped, "cardStatus").text, "EXPIRED \u00B7 2025-01-31");
            verify(Qt.colorEqual(named(stopped, "cardStatus").color, red));
            compare(named(stopped, "cardBadge").connected, false);
            compare(named(stopped, "cardDown").text, "0.0 KB");
            tap(named(card, "cardPower"));
            EngineScript.stage("disconnecting");
            EngineScript.stage("disconnected");
        }

        function prompt() {
            return findChild(Overlay.overlay, "renewalTitle");
        }

        function test_3_renewal_prompt() {
            // The card's tap and its power control both ask.
            tap(named(stopped, "cardTap"));
            verify(prompt());
            compare(prompt().text, "Service expired");
            compare(findChild(Overlay.overlay, "renewalBody").text,
                    "This PEV expired on 2025-01-31. Renew it to switch it back on. "
                    + "Your server and profile stay the same.");
            compare(findChild(Overlay.overlay, "renewalAction").label, "Renew now");
            tap(findChild(Overlay.overlay, "renewalLater"));
            tryVerify(() => !prompt());
            compare(Navigator.depth, 1);

            // A tap outside closes it like "Later".
            tap(named(stopped, "cardPower"));
            verify(prompt());
            mouseClick(stage, 5, stage.height - 5);
            tryVerify(() => !prompt());
            compare(Navigator.depth, 1);

            // "Renew now" closes it and opens the renewal page over the list.
            tap(named(stopped, "cardPower"));
            const before = Api.profilesChanged;
            tap(findChild(Overlay.overlay, "renewalAction"));
            tryVerify(() => !prompt());
            compare(Navigator.depth, 2);
            compare(stack.currentItem.objectName, "webPageScreen");
            compare(stack.currentItem.title, "Renew your PEV");
            compare(stack.currentItem.path, "/my-account/view-order/42/");
            Navigator.back();
            tryCompare(Api, "profilesChanged", before + 1);
        }

        function test_4_show_tab_closes_pages() {
            tap(named(card, "cardTap"));
            compare(Navigator.depth, 2);
            compare(stack.currentItem.objectName, "statsScreen");
            TabSwitch.showTab();
            compare(Navigator.depth, 1);
        }

        function test_5_accessible_names() {
            compare(named(card, "cardTap").Accessible.name,
                    "Frankfurt, DISCONNECTED: show statistics");
            compare(named(stopped, "cardTap").Accessible.name,
                    "Toronto, EXPIRED \u00B7 2025-01-31: renew");
        }
    }
}
