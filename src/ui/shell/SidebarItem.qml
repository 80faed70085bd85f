import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wallet

// One navigation item of the sidebar: the page's symbol and title, the plan
// badge on the plans item, and the selected look while its page is on show.
// A page tab to assistive technology, checked while its page is on show; a
// click, Space, Return or a screen reader's press opens the page.
T.TabButton {
    id: item

    required property int section
    readonly property bool selected: WalletStore.section === section
    readonly property color tone: selected ? Theme.blue : Theme.muted
    readonly property string badge: section === Sections.plans && WalletStore.customerPlan !== "standard"
                                    ? WalletStore.customerPlan.toUpperCase() : ""

    objectName: "nav-" + Sections.rawValue(section)
    Layout.fillWidth: true
    implicitWidth: 238
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    leftPadding: 14
    rightPadding: 14
    topPadding: 13
    bottomPadding: 13
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    opacity: response.fade
    transform: Scale {
        origin.x: item.width / 2
        origin.y: item.height / 2
        xScale: response.xScale
        yScale: response.yScale
    }
    layer.enabled: response.layered
    layer.smooth: true
    layer.effect: response.effect
    Accessible.name: label.text
    Accessible.description: badge
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: KitActions.press(item)

    // The page on show is the checked tab; a click only asks for its page.
    checked: selected
    autoExclusive: false
    onToggled: checked = Qt.binding(() => item.selected)
    onClicked: WalletStore.section = section

    PressResponse {
        id: response
        control: item
    }

    background: Rectangle {
        visible: item.selected
        radius: 13
        color: Theme.fade(Theme.navy, 0.25)
        border.width: 1
        border.color: Theme.fade(Theme.blue, 0.18)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.06) }
                GradientStop { position: 1; color: Theme.fade(Theme.glass, 0.3) }
            }
        }
    }

    contentItem: RowLayout {
        spacing: 13
        SymbolIcon {
            name: Sections.symbol(item.section)
            size: 20
            color: item.tone
            Layout.preferredWidth: 24
            Layout.alignment: Qt.AlignVCenter
        }
        // The item reads out its title and badge itself.
        KitText {
            id: label
            decorative: true
            // Through L.t, so the title follows a change of language.
            text: L.t(Sections.rawValue(item.section))
            font.pixelSize: 16
            font.weight: item.selected ? Font.DemiBold : Font.Medium
            color: item.tone
            maximumLineCount: item.section === Sections.catalogue ? 2 : 1
            wrapMode: item.section === Sections.catalogue ? Text.Wrap : Text.NoWrap
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
        Rectangle {
            visible: item.badge !== ""
            implicitWidth: badgeText.implicitWidth + 10
            implicitHeight: badgeText.implicitHeight + 10
            radius: height / 2
            color: Theme.fade(Theme.blue, 0.08)
            Layout.alignment: Qt.AlignVCenter
            KitText {
                id: badgeText
                decorative: true
                anchors.centerIn: parent
                text: item.badge
                font.pixelSize: 14
                font.weight: Font.Bold
                color: item.tone
            }
        }
    }
}
