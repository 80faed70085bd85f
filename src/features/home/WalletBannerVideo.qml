import QtQuick
import QtMultimedia

// A banner slide's short muted video, looping for ever; it plays only while
// `active` and pauses when it leaves the screen. The player is made only for
// an address (the built-in slides have none). Decoration only.
Item {
    id: root

    property url source
    property bool active: false
    readonly property bool hasPlayer: player.item !== null

    Accessible.ignored: true

    Loader {
        id: player
        anchors.fill: parent
        active: root.source.toString().length > 0
        sourceComponent: Item {
            function follow() {
                if (root.active && root.visible)
                    media.play()
                else
                    media.pause()
            }
            Connections {
                target: root
                function onActiveChanged() { follow() }
                function onVisibleChanged() { follow() }
            }
            Component.onCompleted: follow()
            Component.onDestruction: media.stop()

            MediaPlayer {
                id: media
                source: root.source
                loops: MediaPlayer.Infinite
                videoOutput: output
                // No audio output: the video is always silent.
            }
            VideoOutput {
                id: output
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectCrop
            }
        }
    }
}
