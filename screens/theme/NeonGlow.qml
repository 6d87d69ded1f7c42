import Qt5Compat.GraphicalEffects

// A glow: `source` (a hidden item already painted in the glow colour) blurred with no
// offset and no spread, drawn where it stands, so a glow placed before an element paints
// beneath it. The blur radius r is a Gaussian of sigma 0.57735 r + 0.5; GaussianBlur takes
// that sigma as its deviation directly, and its kernel reaches 3 sigma on each side in
// 1-pixel steps (samples = 2 × radius + 1), so only the tails beyond 3 sigma are cut.
GaussianBlur {
    property real blurRadius: 0

    deviation: 0.57735 * blurRadius + 0.5
    radius: Math.ceil(3 * deviation)
    samples: 2 * radius + 1
    transparentBorder: true
    // Glows rarely change but their frame redraws every second while connected: kept as a
    // texture, the blur runs only when the glow itself changes.
    cached: true
}
