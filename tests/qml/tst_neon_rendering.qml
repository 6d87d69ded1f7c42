import QtQuick
import QtTest
import Mirask

// What the effects actually draw (Xvfb's OpenGL; the offscreen platform drops them).
Rectangle {
    id: stage
    width: 400
    height: 400
    color: "black"

    Component {
        id: glowComponent
        Item {
            anchors.fill: parent
            property alias blurRadius: glow.blurRadius
            Rectangle {
                id: square
                x: 180; y: 180; width: 40; height: 40
                color: "white"
                visible: false
            }
            NeonGlow { id: glow; anchors.fill: square; source: square }
        }
    }

    Component {
        id: backgroundComponent
        NeonBackground { anchors.fill: parent }
    }

    TestCase {
        name: "NeonRendering"
        when: windowShown

        // Abramowitz and Stegun 7.1.26, good to 1.5e-7.
        function erf(x) {
            const t = 1 / (1 + 0.3275911 * Math.abs(x));
            const y = 1 - t * (0.254829592 + t * (-0.284496736 + t * (1.421413741
                      + t * (-1.453152027 + t * 1.061405429)))) * Math.exp(-x * x);
            return x < 0 ? -y : y;
        }

        function phi(z) {
            return 0.5 * (1 + erf(z / Math.SQRT2));
        }

        function test_glow_is_a_gaussian_of_the_blur_radius_data() {
            return [
                { tag: "blur 6", blurRadius: 6 },
                { tag: "blur 14", blurRadius: 14 },
                { tag: "blur 22", blurRadius: 22 }
            ];
        }

        // A white 40-px square's glow along the line through its centre, against a Gaussian
        // of sigma 0.57735 r + 0.5.
        function test_glow_is_a_gaussian_of_the_blur_radius(data) {
            const glow = createTemporaryObject(glowComponent, stage,
                                               { blurRadius: data.blurRadius });
            verify(glow);
            waitForRendering(stage);
            const image = grabImage(stage);
            const sigma = 0.57735 * data.blurRadius + 0.5;
            // Pixels are sampled at their centres, half a pixel right of and below their corner.
            const across = phi(20.5 / sigma) - phi(-19.5 / sigma);
            for (let d = 0; d <= 60; d += 4) {
                const c = d + 0.5;
                const expected = 255 * (phi((c + 20) / sigma) - phi((c - 20) / sigma)) * across;
                const actual = image.red(200 + d, 200);
                verify(Math.abs(actual - expected) <= 6,
                       "at " + d + " px from the centre: " + actual + " for " + expected.toFixed(1));
            }
        }

        function test_background_gradient_stops_data() {
            // Box 400 × 400: centre (200, 60), radius 440.
            return [
                { tag: "centre", x: 200, y: 60, colour: "#2A1548" },
                { tag: "at 0.4 of the radius", x: 200, y: 236, colour: "#130A21" },
                { tag: "beyond 0.85 of the radius", x: 0, y: 399, colour: "#06030A" }
            ];
        }

        function test_background_gradient_stops(data) {
            const background = createTemporaryObject(backgroundComponent, stage);
            verify(background);
            waitForRendering(stage);
            const image = grabImage(stage);
            const expected = Qt.color(data.colour);
            const channels = [[image.red(data.x, data.y), expected.r],
                              [image.green(data.x, data.y), expected.g],
                              [image.blue(data.x, data.y), expected.b]];
            for (const [actual, wanted] of channels)
                verify(Math.abs(actual - Math.round(wanted * 255)) <= 2,
                       String(image.pixel(data.x, data.y)) + " for " + data.colour);
        }
    }
}
