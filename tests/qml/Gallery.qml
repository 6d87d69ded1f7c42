import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mirask

// Every themed block in each of its states, for screenshot comparison.
Item {
    id: gallery
    objectName: "gallery"
    width: 720
    height: 860

    Material.theme: Neon.theme.brightness
    Material.accent: Neon.theme.primary
    Material.foreground: Neon.theme.onSurface

    NeonBackground {
        objectName: "galleryBackground"
        anchors.fill: parent

        ColumnLayout {
            x: 40
            y: 40
            width: parent.width - 80
            spacing: 36

            RowLayout {
                spacing: 80
                NeonLogo { objectName: "galleryLogo44"; size: 44 }
                NeonLogo { objectName: "galleryLogo20"; size: 20 }
            }

            RowLayout {
                spacing: 36
                NeonStatusBadge { connected: true; large: false }
                NeonStatusBadge { connected: false; large: false }
                NeonStatusBadge { connected: true; large: true }
                NeonStatusBadge { connected: false; large: true }
            }

            RowLayout {
                spacing: 28
                Repeater {
                    model: [
                        { "tone": Neon.cyan, "name": "Cyan card" },
                        { "tone": Neon.green, "name": "Green card" },
                        { "tone": Neon.red, "name": "Red card" }
                    ]
                    delegate: NeonCard {
                        id: tile
                        required property var modelData
                        Layout.fillWidth: true
                        color: modelData.tone
                        leftPadding: 20
                        rightPadding: 20
                        topPadding: 18
                        bottomPadding: 18
                        Label { text: tile.modelData.name; color: Neon.white }
                    }
                }
            }

            ColumnLayout {
                spacing: 28
                NeonButton { label: "Sign in"; color: Neon.cyan; tapAction: function() {} }
                NeonButton { label: "View my order"; color: Neon.green; tapAction: function() {} }
                NeonButton { label: "Signing in..."; color: Neon.cyan; tapAction: null }
            }

            RowLayout {
                spacing: 28
                NeonTextField { Layout.fillWidth: true; label: "Email" }
                NeonTextField { Layout.fillWidth: true; label: "Password"; text: "demo" }
            }
        }
    }
}
