import QtQuick
import QtQuick.Layouts
import Wallet

// The overview's banner carousel: four slides about the service, one at a
// time, with a tag, a title, a short text, an action, a next button and, on
// wide cards, a drawn illustration (or a looping video) beside the text.
// HomeBannerModel holds the slides and the rules of moving between them.
Item {
    id: banner
    objectName: "homeBanner"

    readonly property alias model: carousel
    readonly property bool mirrored: LayoutMirroring.enabled
    // Raised whenever the card comes on screen.
    signal appeared()

    implicitWidth: 760
    implicitHeight: 230
    Layout.fillWidth: true
    Accessible.role: Accessible.Grouping
    Accessible.name: L.t("Возможности Dodazu")

    HomeBannerModel {
        id: carousel
        visible: seen.visible
        onIndexChanged: if (!Motion.reduceMotion) fadeIn.restart()
    }
    ScrollVisibility {
        id: seen
        item: banner
        threshold: 0.01
        onVisibleChanged: if (visible) banner.appeared()
    }
    Component.onCompleted: banner.appeared()

    GradientTile {
        anchors.fill: parent
        radius: 26
        startColor: Theme.navy
        endColor: Theme.canvas
        startPoint: Qt.point(banner.mirrored ? 1 : 0, 0)
        endPoint: Qt.point(banner.mirrored ? 0 : 1, 1)
    }
    Rectangle {
        anchors.fill: parent
        radius: 26
        color: "transparent"
        border.width: 1
        border.color: Theme.fade(Theme.blue, 0.27)
    }

    // A sideways drag over the card steps through the slides.
    DragHandler {
        id: drag
        target: null
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad | PointerDevice.TouchScreen
        onActiveChanged: {
            if (!active)
                carousel.swipe(translation.x, translation.y, banner.mirrored)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 26
        anchors.rightMargin: 26
        anchors.topMargin: 20
        anchors.bottomMargin: 20
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 138
            Layout.maximumHeight: 138
            spacing: 16

            ColumnLayout {
                id: texts
                objectName: "bannerTexts"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignTop
                spacing: 9

                NumberAnimation {
                    id: fadeIn
                    target: texts
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 240
                    easing.type: Easing.InOutQuad
                }

                KitText {
                    objectName: "bannerTag"
                    text: carousel.tag
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    font.letterSpacing: 1.6
                    color: Theme.blue
                    Layout.fillWidth: true
                }
                KitText {
                    objectName: "bannerTitle"
                    text: carousel.title
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: 29
                    font.weight: Font.Bold
                    color: Theme.ink
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 25
                    Layout.fillWidth: true
                    Layout.maximumHeight: 76
                }
                KitText {
                    objectName: "bannerText"
                    text: carousel.text
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: 15
                    color: Theme.muted
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Item { Layout.fillHeight: true }
            }

            Loader {
                id: picture
                objectName: "bannerPicture"
                active: carousel.showsPicture(banner.width)
                visible: active
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: carousel.videoUrl.toString().length > 0 ? 190 : 230
                Layout.preferredHeight: 130
                sourceComponent: carousel.videoUrl.toString().length > 0 ? video : drawing
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            spacing: 9

            SecondaryButton {
                objectName: "bannerAction"
                visible: carousel.actionKind.length > 0
                compact: true
                font.pixelSize: 15
                text: carousel.actionText
                trailingSymbol: carousel.actionKind === "section" ? "arrow.right" : "arrow.up.right"
                Accessible.role: carousel.actionKind === "link" ? Accessible.Link : Accessible.Button
                onClicked: carousel.activate()
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 16
            }
            SecondaryButton {
                objectName: "bannerNext"
                compact: true
                symbol: banner.mirrored ? "chevron.left" : "chevron.right"
                font.pixelSize: 15
                Accessible.name: L.t("Следующий баннер")
                onClicked: carousel.move(1)
            }
        }
    }

    Component {
        id: drawing
        WalletBannerArt {
            style: carousel.art
            active: carousel.pictureActive
        }
    }
    Component {
        id: video
        Item {
            layer.enabled: true
            layer.effect: RoundClip { radius: 20 }
            WalletBannerVideo {
                anchors.fill: parent
                source: carousel.videoUrl
                active: carousel.pictureActive
            }
        }
    }
}
