import QtQuick
import QtTest
import Mirask

Item {
    id: stage
    width: 400
    height: 300

    Component {
        id: badgeComponent
        FlagBadge {}
    }

    Component {
        id: placeComponent
        GeoPlace {}
    }

    TestCase {
        name: "FlagBadge"
        when: windowShown

        function test_height_data() {
            return [
                { tag: "40", size: 40, height: 28.8 },
                { tag: "52", size: 52, height: 37.44 },
                { tag: "64", size: 64, height: 46.08 }
            ];
        }

        function test_height(data) {
            const badge = createTemporaryObject(badgeComponent, stage, { size: data.size });
            verify(badge);
            compare(badge.width, data.size);
            fuzzyCompare(badge.height, data.height, 1e-9);
            // Globe at 0.55 of the height; frame and picture corners follow the width.
            const globe = findChild(badge, "flagBadgeGlobe");
            fuzzyCompare(globe.width, data.height * 0.55, 1e-9);
            fuzzyCompare(findChild(badge, "flagBadgeFrame").radius, data.size * 0.16, 1e-9);
            const picture = findChild(badge, "flagBadgePicture");
            fuzzyCompare(picture.width, data.size - 3.6, 1e-9);
            fuzzyCompare(picture.height, data.height - 3.6, 1e-9);
        }

        function test_placeholder_data() {
            return [
                { tag: "no code", code: undefined },
                { tag: "null", code: null },
                { tag: "empty", code: "" },
                { tag: "three letters", code: "USA" },
                { tag: "one letter", code: "d" }
            ];
        }

        function test_placeholder(data) {
            const badge = createTemporaryObject(badgeComponent, stage, { code: data.code, size: 52 });
            verify(badge);
            compare(String(badge.source), "");
            verify(!badge.showsFlag);
            verify(badge.showsPlaceholder);
            const placeholder = findChild(badge, "flagBadgePlaceholder");
            verify(Qt.colorEqual(placeholder.color, "#130A21"), String(placeholder.color));
            compare(findChild(badge, "flagBadgeImage").status, Image.Null);
        }

        function test_asset_data() {
            return [
                { tag: "DE", code: "DE", file: "de" },
                { tag: "de", code: "de", file: "de" },
                { tag: "Gb", code: "Gb", file: "gb" },
                { tag: "us", code: "us", file: "us" }
            ];
        }

        function test_asset(data) {
            const badge = createTemporaryObject(badgeComponent, stage, { code: data.code, size: 64 });
            verify(badge);
            compare(String(badge.source), "qrc:/qt/qml/Mirask/assets/flags/" + data.file + ".png");
            tryCompare(badge, "showsFlag", true, 2000);
            verify(!badge.showsPlaceholder);
            const image = findChild(badge, "flagBadgeImage");
            compare(image.fillMode, Image.PreserveAspectFit);
            // 160 x 120 fits the 60.4 x 42.48 picture by its height, centred across.
            fuzzyCompare(image.paintedHeight, 64 * 0.72 - 3.6, 0.01);
            verify(image.paintedWidth < image.width);
        }

        // Codes outside the asset list come from the flag service (loaded in the screenshot
        // test from a loopback stand-in; this test contacts no host).
        function test_service_source_data() {
            return [
                { tag: "jp", code: "jp" },
                { tag: "JP", code: "JP" },
                { tag: "Br", code: "Br" }
            ];
        }

        function test_service_source(data) {
            const source = String(FlagSources.source(data.code));
            verify(source.endsWith("/w160/" + data.code.toLowerCase() + ".png"), source);
            verify(!source.startsWith("qrc:"), source);
        }

        function test_place_text_data() {
            return [
                { tag: "normal", large: false, first: 15, second: 12 },
                { tag: "large", large: true, first: 18, second: 14 }
            ];
        }

        function test_place_text(data) {
            const place = createTemporaryObject(placeComponent, stage, {
                query: "node.example:1194",
                geo: { "code": "FR", "country": "France", "city": "Paris" },
                label: "My node", flagSize: 64, large: data.large
            });
            verify(place);
            const first = findChild(place, "geoPlaceFirstLine");
            const second = findChild(place, "geoPlaceSecondLine");
            compare(first.text, "France");
            compare(second.text, "Paris");
            compare(first.font.pixelSize, data.first);
            compare(second.font.pixelSize, data.second);
            verify(first.font.bold);
            verify(Qt.colorEqual(first.color, "white"));
            verify(Qt.colorEqual(second.color, "#A1A1AA"));
            compare(first.elide, Text.ElideRight);
            compare(second.elide, Text.ElideRight);
            compare(findChild(place, "geoPlaceBadge").code, "FR");
            compare(findChild(place, "geoPlaceBadge").width, 64);
            verify(!place.placeState.locating);
        }

        function test_place_without_city() {
            const place = createTemporaryObject(placeComponent, stage, {
                query: "-", geo: { "code": "IT", "country": "Italy", "city": "" }, label: "Mine"
            });
            verify(place);
            compare(findChild(place, "geoPlaceFirstLine").text, "Italy");
            verify(!findChild(place, "geoPlaceSecondLine").visible);
        }

        function test_place_shrinks_with_ellipsis() {
            const place = createTemporaryObject(placeComponent, stage, {
                query: "-", label: "x",
                geo: { "code": "GB", "country": "United Kingdom of Great Britain", "city": "" }
            });
            verify(place);
            const first = findChild(place, "geoPlaceFirstLine");
            const wide = place.implicitWidth;
            place.width = 40 + 12 + 60;
            tryCompare(first, "width", 60);
            verify(first.truncated);
            verify(wide > place.width);
        }
    }
}
