import QtQuick
import QtQuick.Layouts
import Wallet

// The notifications page: the newest page of notifications first, paged back
// with "Ранее", marked read and opened as their operation. The view-model
// reloads the page on screen every 10 s while it is shown.
Item {
    id: page
    objectName: "notificationsPage"

    readonly property alias model: vm

    width: parent ? parent.width : implicitWidth
    implicitWidth: 960
    implicitHeight: column.implicitHeight

    NotificationsViewModel { id: vm }
    Component.onCompleted: vm.appear()
    Component.onDestruction: vm.disappear()

    ColumnLayout {
        id: column
        width: page.width
        spacing: 16
        TourTarget.name: "notifications"

        PageHeading {
            title: L.t("Уведомления")
            subtitle: L.t("Статусы возвратов, зачислений и заказов.")
            WalletAssembly.block: WalletAssembly.Introduction
        }

        RowLayout {
            objectName: "notificationsLoading"
            visible: !vm.hasPage
            spacing: 10
            KitSpinner {
                running: parent.visible
                color: Theme.muted
            }
            KitText {
                text: L.t("Загружаем уведомления…")
                font.pixelSize: 15
                color: Theme.muted
            }
        }

        SecondaryButton {
            objectName: "notificationsMarkAll"
            visible: vm.hasUnread
            compact: true
            text: L.t("Отметить прочитанными")
            enabled: !vm.busy
            onClicked: vm.markAll()
        }

        KitText {
            objectName: "notificationsEmpty"
            visible: vm.isEmpty
            text: L.t("Уведомлений пока нет")
            font.pixelSize: 16
            color: Theme.muted
        }

        Repeater {
            model: vm.items
            delegate: Item {
                id: card
                required property var modelData
                objectName: "notificationCard"
                Layout.fillWidth: true
                implicitHeight: body.implicitHeight + 36

                DarkGlassSurface {
                    anchors.fill: parent
                    radius: 20
                    lightweight: true
                }
                RowLayout {
                    id: body
                    x: 18
                    y: 18
                    width: card.width - 36
                    spacing: 14

                    SymbolIcon {
                        Layout.alignment: Qt.AlignTop
                        name: card.modelData.symbol
                        size: 20
                        color: card.modelData.color
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 10

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            KitText {
                                objectName: "notificationTitle"
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignLeft
                                wrapMode: Text.Wrap
                                text: card.modelData.title
                                font.pixelSize: 17
                                font.weight: card.modelData.read ? Font.Medium : Font.Bold
                                color: Theme.ink
                            }
                            KitText {
                                Layout.alignment: Qt.AlignTop
                                text: card.modelData.date
                                font.pixelSize: 13
                                color: Theme.muted
                            }
                        }
                        KitText {
                            objectName: "notificationMessage"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.Wrap
                            text: card.modelData.message
                            font.pixelSize: 15
                            color: card.modelData.error ? Theme.systemRed : Theme.muted
                        }
                        RowLayout {
                            spacing: 10
                            enabled: !vm.busy
                            SecondaryButton {
                                objectName: "notificationRead"
                                visible: !card.modelData.read
                                compact: true
                                font.pixelSize: 15
                                text: L.t("Прочитано")
                                onClicked: vm.markRead(card.modelData.id)
                            }
                            SecondaryButton {
                                objectName: "notificationOpen"
                                compact: true
                                font.pixelSize: 15
                                text: L.t("Открыть операцию")
                                onClicked: vm.open(card.modelData.id)
                            }
                        }
                        KitText {
                            visible: card.modelData.review
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.Wrap
                            text: L.t("Доставка письма требует проверки. Уведомление сохранено здесь.")
                            font.pixelSize: 13
                            color: Theme.muted
                        }
                    }
                }
            }
        }

        RowLayout {
            objectName: "notificationsPager"
            visible: vm.hasPage
            spacing: 10
            SecondaryButton {
                objectName: "notificationsLatest"
                visible: vm.showLatest
                compact: true
                text: L.t("Последние уведомления")
                onClicked: vm.latest()
            }
            SecondaryButton {
                objectName: "notificationsOlder"
                visible: vm.hasOlder
                compact: true
                text: L.t("Ранее")
                onClicked: vm.older()
            }
        }
    }
}
