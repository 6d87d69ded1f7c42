import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Mirask

Item {
    id: stage
    width: 600
    height: 400

    Component {
        id: cardComponent
        NeonCard {
            property alias content: content
            Item { id: content; implicitWidth: 100; implicitHeight: 40 }
        }
    }

    Component {
        id: logoComponent
        NeonLogo {}
    }

    Component {
        id: backgroundComponent
        NeonBackground {}
    }

    Component {
        id: iconComponent
        NeonIcon {}
    }

    Component {
        id: rootComponent
        PevApp {}
    }

    // A page as any screen would write it, with the stock controls and no styling of its own.
    Component {
        id: stockPageComponent
        Page {
            anchors.fill: parent
            header: ToolBar {
                objectName: "stockBar"
                Label { text: "Title"; anchors.centerIn: parent }
            }
        }
    }

    TestCase {
        name: "NeonTheme"
        when: windowShown

        function test_alpha_data() {
            return [
                { tag: "8 %", percent: 8, alpha: 0x14 },
                { tag: "15 %", percent: 15, alpha: 0x26 },
                { tag: "20 %", percent: 20, alpha: 0x33 },
                { tag: "35 %", percent: 35, alpha: 0x59 },
                { tag: "40 %", percent: 40, alpha: 0x66 },
                { tag: "45 %", percent: 45, alpha: 0x73 },
                { tag: "50 %", percent: 50, alpha: 0x80 },
                { tag: "60 %", percent: 60, alpha: 0x99 },
                { tag: "80 %", percent: 80, alpha: 0xCC },
                { tag: "85 %", percent: 85, alpha: 0xD9 }
            ];
        }

        function test_alpha(data) {
            const c = Neon.alpha(Neon.red, data.percent);
            compare(Math.round(c.a * 255), data.alpha);
            // Only the alpha changes.
            verify(Qt.colorEqual(Qt.rgba(c.r, c.g, c.b, 1), Neon.red), String(c));
        }

        function test_named_translucent_colours() {
            verify(Qt.colorEqual(Neon.alpha(Neon.surface, 60), "#99130A21"));
            verify(Qt.colorEqual(Neon.alpha(Neon.cyan, 35), "#5900F0FF"));
            verify(Qt.colorEqual(Neon.theme.textFieldFill, "#99130A21"));
            verify(Qt.colorEqual(Neon.theme.textFieldOutline, "#5900F0FF"));
        }

        function test_card_fill_stays_dark_data() {
            return [
                { tag: "green", tone: Neon.green, border: "#6600FF9C", glow: "#2600FF9C" },
                { tag: "red", tone: Neon.red, border: "#66FF4D6D", glow: "#26FF4D6D" },
                { tag: "cyan", tone: Neon.cyan, border: "#6600F0FF", glow: "#2600F0FF" }
            ];
        }

        function test_card_fill_stays_dark(data) {
            const card = createTemporaryObject(cardComponent, stage,
                                               { color: data.tone, padding: 16, leftPadding: 10 });
            verify(card);
            const frame = findChild(card, "neonCardFrame");
            const glow = findChild(card, "neonCardGlow");
            verify(Qt.colorEqual(frame.color, "#99130A21"), String(frame.color));
            verify(Qt.colorEqual(frame.border.color, data.border), String(frame.border.color));
            compare(frame.border.width, 1);
            compare(frame.radius, 14);
            verify(Qt.colorEqual(glow.color, data.glow), String(glow.color));
            compare(glow.radius, 14);
            compare(glow.blurRadius, 14);
            // The content sits inside the padding.
            compare(card.content.mapToItem(card, 0, 0), Qt.point(10, 16));
            compare(card.width, 100 + 10 + 16);
            compare(card.height, 40 + 32);
        }

        function test_logo_letter_spacing_data() {
            return [
                { tag: "44", size: 44, spacing: 7.333333 },
                { tag: "20", size: 20, spacing: 3.333333 }
            ];
        }

        function test_logo_letter_spacing(data) {
            const logo = createTemporaryObject(logoComponent, stage, { size: data.size });
            verify(logo);
            const text = findChild(logo, "neonLogoText");
            compare(text.text, "MIRASK");
            fuzzyCompare(logo.letterSpacing, data.spacing, 0.000001);
            fuzzyCompare(text.font.letterSpacing, data.spacing, 1 / 64);
            compare(text.font.pixelSize, data.size);
            compare(text.font.weight, Font.Black);
        }

        function test_background_radius_follows_shorter_side_data() {
            return [
                { tag: "wide", width: 800, height: 400, radius: 440 },
                { tag: "tall", width: 300, height: 600, radius: 330 }
            ];
        }

        function test_background_radius_follows_shorter_side(data) {
            const background = createTemporaryObject(backgroundComponent, stage,
                                                     { width: data.width, height: data.height });
            verify(background);
            const gradient = findChild(background, "neonBackgroundGradient");
            fuzzyCompare(gradient.radius, data.radius, 0.001);
            // Centre at mid-width, 15 % down.
            fuzzyCompare(gradient.centre.x, data.width / 2, 0.001);
            fuzzyCompare(gradient.centre.y, 0.15 * data.height, 0.001);
        }

        function test_icon_font_is_packaged() {
            tryCompare(Icons.loader, "status", FontLoader.Ready);
            compare(Icons.family, "Material Icons");
            const icon = createTemporaryObject(iconComponent, stage,
                                               { glyph: Icons.power, size: 64, color: Neon.green });
            verify(icon);
            compare(icon.font.family, "Material Icons");
            // One glyph, drawn at the size asked for.
            fuzzyCompare(icon.implicitWidth, 64, 1);
        }

        function test_stock_page_shows_the_background() {
            const root = createTemporaryObject(rootComponent, null);
            verify(root);
            tryVerify(() => root.active || root.visible);
            waitForRendering(root.contentItem);
            // Sample points in the bar, just under it (where its shadow would fall) and in the
            // page, away from the centre label.
            const points = [Qt.point(20, 20), Qt.point(root.width - 20, 30), Qt.point(60, 51),
                            Qt.point(20, root.height / 2), Qt.point(30, root.height - 30)];
            const before = grabImage(root.contentItem);
            // Where the navigator puts its pages: over the root's background.
            const routes = findChild(root.contentItem, "rootBackground");
            const page = createTemporaryObject(stockPageComponent, routes);
            verify(page);
            compare(page.header.Material.elevation, 0);
            waitForRendering(root.contentItem);
            const after = grabImage(root.contentItem);
            for (const p of points) {
                const was = before.pixel(p.x, p.y);
                const is = after.pixel(p.x, p.y);
                verify(Qt.colorEqual(was, is), `at ${p.x},${p.y}: ${is} over ${was}`);
            }
        }

        function test_root_shows_the_background_beneath_its_content() {
            const root = createTemporaryObject(rootComponent, null);
            verify(root);
            compare(root.Material.theme, Material.Dark);
            verify(Qt.colorEqual(root.Material.accent, Neon.cyan), String(root.Material.accent));
            const background = findChild(root.contentItem, "rootBackground");
            verify(background);
            compare(background.width, root.width);
            compare(background.height, root.height);
            // The gate is the first route, under the one background.
            verify(findChild(background, "gate"));
            compare(root.title, "MIRASK PEV");
        }
    }
}
