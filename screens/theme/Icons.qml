pragma Singleton
import QtQuick

// The application's icons: glyphs of the Material Icons font (assets/icons, Apache 2.0),
// drawn by NeonIcon in any colour and size.
QtObject {
    readonly property FontLoader loader: FontLoader {
        source: "qrc:/qt/qml/Mirask/assets/icons/MaterialIcons-Regular.ttf"
    }
    readonly property string family: loader.name

    readonly property string power: "\ue8ac"
    readonly property string back: "\ue5c4"
    readonly property string forward: "\ue5e1"
    readonly property string chevronRight: "\ue5cc"
    readonly property string circle: "\uef4a"
    readonly property string creditCard: "\ue870"
    readonly property string close: "\ue5cd"
    readonly property string refresh: "\ue5d5"
    readonly property string login: "\uea77"
    readonly property string logout: "\ue9ba"
    readonly property string home: "\ue88a"
    readonly property string storefront: "\uea12"
    readonly property string receipt: "\uef6e"
    readonly property string account: "\ue853"
    readonly property string wallet: "\ue850"
    readonly property string error: "\ue001"
    readonly property string openExternal: "\ue89e"
    readonly property string arrowDown: "\ue5db"
    readonly property string arrowUp: "\ue5d8"
    // The home shell's tabs: a shield, a shop front, a long receipt (`receipt`), a person.
    readonly property string shield: "\ue9e0"
    readonly property string personOutline: "\ue7ff"
}
