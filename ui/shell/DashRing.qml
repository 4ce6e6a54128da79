import QtQuick

// A progress ring: the track as a full circle, the share `value` as an arc
// clockwise from the top. It repaints only when the value or a colour changes.
Canvas {
    id: ring
    property real value: 0
    property color fill
    property color track
    onValueChanged: requestPaint()
    onFillChanged: requestPaint()
    onTrackChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d");
        ctx.reset();
        const d = Math.min(width, height);
        const r = (d - 11) / 2;
        ctx.lineWidth = 11;
        ctx.lineCap = "round";
        ctx.strokeStyle = ring.track;
        ctx.beginPath();
        ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI);
        ctx.stroke();
        if (ring.value <= 0)
            return;
        ctx.strokeStyle = ring.fill;
        ctx.beginPath();
        ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + Math.min(1, ring.value) * 2 * Math.PI, false);
        ctx.stroke();
    }
}
