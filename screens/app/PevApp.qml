import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mirask

// The application's root view: the theme, one background beneath the navigator, and the
// sign-in gate as the first route.
ApplicationWindow {
    id: root
    objectName: "root"
    // The first size shows the whole sign-in screen with six social providers; below the
    // smallest one, cards and top bars run out of room.
    width: 420
    height: 840
    minimumWidth: 360
    minimumHeight: 600
    visible: true
    title: "MIRASK PEV"

    // The theme as far as Qt's Material style carries it. The scheme's primary is what Qt
    // calls the accent (the colour of stock controls); Qt's own primary colour paints only
    // top bars, which so stay transparent. Pages are cleared below, where routes live.
    Material.theme: Neon.theme.brightness
    Material.accent: Neon.theme.primary
    Material.primary: Neon.theme.topBarBackground
    Material.foreground: Neon.theme.onSurface
    color: Neon.theme.background

    NeonBackground {
        objectName: "rootBackground"
        anchors.fill: parent
        // Every page, stock ones included, is drawn under this item and inherits a clear
        // background. Popups take their colours from the window, so dialogs and menus keep
        // Material's.
        Material.background: Neon.theme.pageBackground

        // The navigator: one stack of full pages over the background, which stays still
        // while pages move. Screens push pages over the gate through Navigator.
        StackView {
            id: stack
            objectName: "navigator"
            anchors.fill: parent
            initialItem: gate

            function pushPage(url, properties) {
                return push(url, properties);
            }
            function replacePage(url, properties) {
                return replace(url, properties);
            }
            function popPage() {
                pop();
            }
            function popToFirst() {
                pop(null);
            }

            Component.onCompleted: Navigator.attach(stack)
        }

        Component {
            id: gate
            Gate {}
        }
    }
}
