import QtQuick
import QtQuick.Layouts
import Wallet

// A full-width card on the lightweight dark surface (radius 24) with a 24 pt
// inner margin unless `padding` says otherwise. Its children stack in a
// column (`spacing`); give them Layout.fillWidth to use the whole width.
Item {
    id: card

    property real padding: 24
    property alias spacing: body.spacing
    property alias highlighted: surface.highlighted
    default property alias content: body.data

    implicitWidth: body.implicitWidth + 2 * padding
    implicitHeight: body.implicitHeight + 2 * padding
    Layout.fillWidth: true

    DarkGlassSurface {
        id: surface
        anchors.fill: parent
        radius: 24
        lightweight: true
    }

    ColumnLayout {
        id: body
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 12
    }
}
