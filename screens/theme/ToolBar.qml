import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material as Stock

// The top bar of every screen: the stock one, transparent and flat, also while content
// scrolls under it. Files that import Mirask after QtQuick.Controls get this ToolBar.
Stock.ToolBar {
    Material.elevation: Neon.theme.topBarElevation
    background: Item {
        implicitHeight: 48
    }
}
