import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wallet

// The tile at the foot of the sidebar that opens the service's main web site
// in the browser: the crest, the wordmark and "Главный сайт"; it lifts a
// little under the pointer and names the site's host in its tooltip.
T.AbstractButton {
    id: control
    objectName: "mainSiteLink"

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitWidth: face.implicitWidth + 20
    implicitHeight: face.implicitHeight + 20
    Layout.fillWidth: true
    Accessible.role: Accessible.Link
    Accessible.name: SiteLinks.mainSiteAccessibleName(WalletLocalization.language)
    Accessible.onPressAction: KitActions.press(control)

    property real lift: hovered ? 1 : 0
    Behavior on lift {
        enabled: !Motion.reduceMotion
        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
    }
    transform: Translate { y: Motion.reduceMotion ? 0 : -2 * control.lift }

    background: Item {
        SoftShadow {
            radius: 16
            blur: 9
            offsetY: 3
            color: Theme.blue
            strength: 0.16 * control.lift
            visible: control.lift > 0
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: "black"
            border.width: 1
            border.color: control.hovered ? Theme.fade(Theme.blue, 0.7) : Qt.rgba(1, 1, 1, 0.14)
        }
    }

    contentItem: RowLayout {
        id: face
        spacing: 11
        Rectangle {
            implicitWidth: 46
            implicitHeight: 46
            radius: 12
            color: "black"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.14)
            Accessible.ignored: true
            Crest {
                anchors.centerIn: parent
                size: 36
                width: 36
                height: 36
            }
        }
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            // The link's name says all of it.
            WalletWordmark {
                decorative: true
                size: 17
                tracking: 0
                color: "white"
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.floor(17 * 0.9)
                Layout.fillWidth: true
            }
            KitText {
                decorative: true
                horizontalAlignment: Text.AlignLeft
                text: L.t("Главный сайт")
                font.pixelSize: 14
                color: Theme.muted
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }
    padding: 10

    onClicked: SiteLinks.openMainSite()

    KitToolTip {
        visible: control.hovered
        text: SiteLinks.mainSiteHost
    }
}
