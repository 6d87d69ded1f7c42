pragma Singleton
import QtQuick
import QtQuick.Controls.Material

// The application's one dark look: the palette, the opacity rule and the theme the root
// window applies.
QtObject {
    readonly property color cyan: "#FF00F0FF"
    readonly property color purple: "#FFA855F7"
    readonly property color green: "#FF00FF9C"
    readonly property color red: "#FFFF4D6D"
    // The upload series.
    readonly property color violet: "#FFB026FF"
    readonly property color grey: "#FFA1A1AA"
    readonly property color surface: "#FF130A21"
    readonly property color backgroundTop: "#FF2A1548"
    readonly property color backgroundDeep: "#FF06030A"
    readonly property color logoCyan: "#FF00E5FF"
    readonly property color logoBlue: "#FF3B82F6"
    readonly property color white: "#FFFFFFFF"
    readonly property color black: "#FF000000"
    readonly property color transparent: "#00000000"

    // `c` with its alpha replaced by 255 × percent / 100, rounded half away from zero, so
    // that e.g. 45 % is exactly 0x73 rather than the 114.75 a plain opacity would give.
    function alpha(c, percent) {
        const exact = 255 * percent / 100;
        const alphaByte = Math.sign(exact) * Math.round(Math.abs(exact));
        return Qt.rgba(c.r, c.g, c.b, alphaByte / 255);
    }

    // What the root window applies. Qt 6.4's Material style is Material 2 and has fewer roles
    // than this scheme: it has no third-generation look, no secondary, error, on-primary,
    // on-secondary or on-error colours, no surface role apart from its dialog colour, no
    // elevation of its own for scrolled-under top bars and no outlined text field. Those
    // values are kept here for the screens that draw them themselves (NeonTextField draws
    // the text-field look).
    readonly property var theme: ({
        "brightness": Material.Dark,
        "primary": cyan,
        "onPrimary": black,
        "secondary": purple,
        "onSecondary": black,
        "error": "#FFCF6679",
        "onError": black,
        "surface": surface,
        "onSurface": white,
        "background": "#FF121212",
        "onBackground": white,
        // Pages and top bars let the NeonBackground beneath the navigator show through.
        "pageBackground": transparent,
        "topBarBackground": transparent,
        "topBarElevation": 0,
        "textFieldFill": alpha(surface, 60),
        "textFieldLabel": grey,
        "textFieldRadius": 10,
        "textFieldOutline": alpha(cyan, 35),
        "textFieldOutlineWidth": 1,
        "textFieldFocusedOutline": cyan,
        "textFieldFocusedOutlineWidth": 1.6,
        "textFieldLabelGap": 4
    })
}
