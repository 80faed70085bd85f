pragma Singleton
import QtQuick

// The shared colours the localisation views draw with, until they move onto
// the visual kit's palette: main and secondary text, accent, selected-row
// fill, backgrounds and hairlines.
QtObject {
    readonly property color ink: Qt.rgba(0.93, 0.95, 0.99, 1)
    readonly property color muted: Qt.rgba(0.62, 0.67, 0.75, 1)
    readonly property color blue: Qt.rgba(0.51, 0.67, 1.0, 1)
    readonly property color navy: Qt.rgba(0.04, 0.13, 0.37, 1)
    readonly property color canvas: Qt.rgba(0.035, 0.047, 0.07, 1)
    readonly property color surface: Qt.rgba(0.07, 0.09, 0.13, 1)
    readonly property color line: Qt.rgba(1, 1, 1, 0.10)
    // Material Icons code points of the symbols these views use.
    readonly property string chevronDown: "\ue5cf"
    readonly property string checkmark: "\ue5ca"
    readonly property string xmark: "\ue5cd"
    readonly property string symbolFont: "Material Icons"

    function alpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, a)
    }
}
