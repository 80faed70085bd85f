import QtQuick
import QtMultimedia

// A banner slide's short muted video, looping for ever; it plays only while
// `active` and pauses when it leaves the screen. Decoration only.
Item {
    id: root

    property url source
    property bool active: false

    Accessible.ignored: true

    MediaPlayer {
        id: player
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

    function follow() {
        if (root.active && root.visible)
            player.play()
        else
            player.pause()
    }
    onActiveChanged: follow()
    onVisibleChanged: follow()
    Component.onCompleted: follow()
    Component.onDestruction: player.stop()
}
