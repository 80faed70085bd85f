import QtQuick
import QtQuick.Layouts
import Wallet

// The plan benefits calculator: the next top-up's amount and method, and
// what it would cost under each plan, as the service works it out.
ColumnLayout {
    id: view

    readonly property alias model: vm

    objectName: "benefitsView"
    spacing: 16

    BenefitsViewModel { id: vm }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true
        SymbolIcon { name: "calculator"; color: Theme.blue; size: 20 }
        KitText {
            color: Theme.ink
            heading: true
            text: L.t("Рассчитайте свою выгоду")
            font.pixelSize: 18
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    Field {
        objectName: "benefitsAmount"
        title: L.t("Следующее пополнение, ₽")
        placeholder: L.t("От 100 до 15 000")
        value: vm.amount
        onEdited: (text) => vm.amount = text
        onAccepted: if (vm.canCalculate) vm.calculate()
    }

    RowLayout {
        spacing: 14
        Layout.fillWidth: true
        KitText {
            text: L.t("Оплата")
            color: Theme.muted
            font.pixelSize: 15
        }
        GlassPaymentPicker {
            selection: vm.method
            cardAvailable: true
            walletAvailable: true
            onActivated: (code) => vm.method = code
        }
    }

    SecondaryButton {
        objectName: "benefitsCalculate"
        text: L.t("Сравнить тарифы")
        enabled: vm.canCalculate
        busy: vm.calculating
        onClicked: vm.calculate()
    }

    Repeater {
        model: vm.rows
        ColumnLayout {
            required property var modelData
            objectName: "benefitsRow_" + modelData.plan
            spacing: 6
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.bottomMargin: 6

            RowLayout {
                Layout.fillWidth: true
                KitText {
                    color: Theme.ink
                    text: modelData.title
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                KitText {
                    color: Theme.ink
                    text: modelData.total
                    font.pixelSize: 16
                    font.family: KitFonts.tabularFamily
                }
            }
            KitText {
                text: modelData.detail
                color: Theme.muted
                font.pixelSize: 13
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            KitText {
                visible: !modelData.available
                text: L.t("Смена тарифа доступна после окончания текущего периода")
                color: Theme.warning
                font.pixelSize: 13
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }

    KitText {
        text: L.t("Расчёт для одного следующего пополнения: учтены первая акция и текущие лимиты. Для нового тарифа включена его полная стоимость; выгода за месяц зависит от числа и дат пополнений. Это не платёж и не фиксация курса.")
        color: Theme.muted
        font.pixelSize: 13
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
