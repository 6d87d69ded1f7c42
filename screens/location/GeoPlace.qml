import QtQuick
import Mirask

// Where a node stands: its flag, country and city, looked up from `query` unless `geo`
// already holds the place ({"code", "country", "city"}).
Item {
    id: place

    property string query
    property var geo: null
    property string label
    property real flagSize: 40
    property bool large: false
    // Whether the place stands on screen: look-ups wait while it does not.
    property bool shown: true

    readonly property GeoPlaceState placeState: geoState
    readonly property real spacing: 12
    readonly property real textWidth: Math.max(firstLine.implicitWidth,
                                               secondLine.visible ? secondLine.implicitWidth : 0)

    implicitWidth: badge.width + spacing + textWidth
    implicitHeight: Math.max(badge.height, lines.height)

    GeoPlaceState {
        id: geoState
        objectName: "geoPlaceState"
        query: place.query
        preset: place.geo ? place.geo : ({})
        label: place.label
        shown: place.shown
    }

    FlagBadge {
        id: badge
        objectName: "geoPlaceBadge"
        anchors.verticalCenter: parent.verticalCenter
        code: geoState.code
        size: place.flagSize
    }

    Column {
        id: lines
        x: badge.width + place.spacing
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(place.textWidth, place.width - x))

        Text {
            id: firstLine
            objectName: "geoPlaceFirstLine"
            width: parent.width
            text: geoState.firstLine
            color: Neon.white
            font.bold: true
            font.pixelSize: place.large ? 18 : 15
            elide: Text.ElideRight
        }
        Text {
            id: secondLine
            objectName: "geoPlaceSecondLine"
            width: parent.width
            text: geoState.secondLine
            visible: text.length > 0
            color: Neon.grey
            font.pixelSize: place.large ? 14 : 12
            elide: Text.ElideRight
        }
    }
}
