import QtQuick
import QtQuick.Layouts
import Wallet

// The plans page: the three plan cards, the usage of a running paid plan,
// the buying tip, the benefits calculator and where the plans apply. A paid
// card opens the subscription checkout, which shares the page's state.
ColumnLayout {
    id: page

    readonly property alias model: vm

    objectName: "plansPage"
    spacing: 25

    PlansViewModel { id: vm }

    PageHeading {
        title: L.t("Больше игры. Меньше комиссии.")
        subtitle: L.t("Выберите тариф под свой ритм. Один платёж за 30 дней, без автопродления.")
        Layout.fillWidth: true
        WalletAssembly.block: WalletAssembly.Introduction
    }

    KitText {
        objectName: "plansPaymentsNote"
        visible: !vm.paymentsAvailable
        text: L.t("Оплата временно недоступна.")
        color: Theme.muted
        font.pixelSize: 15
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    DisplayCurrencyPicker {
        Layout.fillWidth: true
    }

    GridLayout {
        id: cards
        objectName: "planCards"
        Layout.fillWidth: true
        columns: Math.max(1, Math.min(3, Math.floor((page.width + columnSpacing) / (288 + columnSpacing))))
        columnSpacing: 20
        rowSpacing: 20

        Repeater {
            model: vm.cards
            PlanCard {
                required property var modelData
                required property int index
                offer: modelData
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                // The cards of one row share the tallest one's height.
                Layout.fillHeight: true
                TourTarget.name: modelData.id === "lite" ? "plans" : ""
                WalletAssembly.block: index === 0 ? WalletAssembly.Balance
                                                  : index === 1 ? WalletAssembly.Steam : WalletAssembly.Bonus
                onChosen: vm.choose(modelData.id)
            }
        }
    }

    GlassCard {
        objectName: "planUsage"
        visible: vm.showUsage
        spacing: 12
        Layout.fillWidth: true
        WalletAssembly.block: WalletAssembly.Plan

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            SymbolIcon { name: "checkmark.seal.fill"; color: Theme.blue; size: 18 }
            KitText {
                color: Theme.ink
                text: vm.usageTitle
                font.pixelSize: 17
                font.weight: Font.DemiBold
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            KitText {
                text: vm.usageUntil
                color: Theme.muted
                font.pixelSize: 15
            }
        }

        Item {
            objectName: "planUsageBar"
            readonly property real fraction: vm.usageTotal > 0 ? vm.usageValue / vm.usageTotal : 0
            implicitHeight: 8
            Layout.fillWidth: true
            Accessible.role: Accessible.ProgressBar
            Accessible.name: vm.usageTitle
            Accessible.description: vm.usageText

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Theme.fade(Theme.ink, 0.12)
            }
            Rectangle {
                objectName: "planUsageFill"
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: parent.width * parent.fraction
                radius: height / 2
                color: Theme.blue
            }
        }

        KitText {
            objectName: "planUsageText"
            text: vm.usageText
            color: Theme.muted
            font.pixelSize: 15
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    GlassCard {
        Layout.fillWidth: true
        WalletAssembly.block: WalletAssembly.Spending
        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            SymbolIcon {
                name: "lightbulb"
                color: Theme.blue
                size: 22
                Layout.alignment: Qt.AlignTop
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                KitText {
                    color: Theme.ink
                    heading: true
                    text: L.t("Как выбрать выгоднее?")
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                KitText {
                    text: L.t("Сравнивайте полную сумму с учётом подписки, акции и лимитов. Калькулятор ниже показывает условия именно следующего пополнения, без оплаты.")
                    color: Theme.muted
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }

    GlassCard {
        Layout.fillWidth: true
        WalletAssembly.block: WalletAssembly.Accounts
        BenefitsView {
            Layout.fillWidth: true
        }
    }

    KitText {
        text: L.t("Тариф действует на Steam и весь каталог с общими лимитами. Для Steam: СБП и Dodazu — по тарифу, карта — 7,9%; до 300 ₽ минимальная комиссия 10 ₽, кроме первого бесплатного пополнения. Для каталога комиссия указана в расчёте; промокоды Steam не применяются. Суточные лимиты — по московскому времени.")
        color: Theme.muted
        font.pixelSize: 13
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        WalletAssembly.block: WalletAssembly.Footer
    }

    SubscriptionCheckout {
        model: vm
    }
}
