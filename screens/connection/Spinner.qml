import QtQuick

// A progress spinner: three quarters of a circle, turning.
Item {
    id: spinner

    property color color: "white"
    property real lineWidth: 2
    // Off for a still picture.
    property bool spinning: true

    onColorChanged: arc.requestPaint()

    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            ctx.strokeStyle = spinner.color;
            ctx.lineWidth = spinner.lineWidth;
            const r = (Math.min(width, height) - spinner.lineWidth) / 2;
            ctx.beginPath();
            ctx.arc(width / 2, height / 2, r, 0, 1.5 * Math.PI);
            ctx.stroke();
        }
    }

    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: spinner.visible && spinner.spinning
    }
}
