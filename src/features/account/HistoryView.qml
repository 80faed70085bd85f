import QtQuick
import QtQuick.Layouts
import Wallet

// The history page: the heading with the CSV export, the search and kind
// controls, one page of up to 100 operations, the pager and the export note.
// Every rule is in HistoryViewModel; the page loads while it is shown.
Item {
    id: page
    objectName: "historyPage"

    readonly property alias model: vm

    width: parent ? parent.width : implicitWidth
    implicitWidth: 960
    implicitHeight: column.implicitHeight

    HistoryViewModel { id: vm }
    Component.onCompleted: vm.appear()
    Component.onDestruction: vm.disappear()

    ColumnLayout {
        id: column
        width: page.width
        spacing: 24

        PageHeading {
            title: L.t("История операций")
            subtitle: L.t("Все зачисления, подписки и статусы в одном месте.")
            WalletAssembly.block: WalletAssembly.Introduction
            actions: [
                SecondaryButton {
                    objectName: "historyExport"
                    text: L.t("Экспорт CSV")
                    enabled: vm.exportEnabled
                    onClicked: vm.exportCsv()
                }
            ]
        }

        WalletHistoryControls {
            model: vm
            TourTarget.name: "history"
            WalletAssembly.block: WalletAssembly.Balance
        }

        GlassCard {
            objectName: "historyList"
            spacing: 0
            WalletAssembly.block: WalletAssembly.Steam

            EmptyState {
                visible: vm.isEmpty
                symbol: "clock.arrow.circlepath"
                title: L.t("Пока ни одной операции")
                subtitle: L.t("Пополните Dodazu или Steam — статус платежа появится здесь.")
            }
            Repeater {
                model: vm.rows
                delegate: ColumnLayout {
                    required property var modelData
                    required property int index
                    spacing: 0
                    Layout.fillWidth: true
                    OperationRow {
                        objectName: "historyRow"
                        operation: modelData
                        compact: false
                    }
                    Rectangle {
                        visible: index < vm.rows.length - 1
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Theme.line
                    }
                }
            }
        }

        RowLayout {
            objectName: "historyPager"
            spacing: 12
            WalletAssembly.block: WalletAssembly.History

            SecondaryButton {
                objectName: "historyPrevious"
                text: L.t("Назад")
                enabled: vm.canGoBack
                onClicked: vm.previous()
            }
            KitText {
                objectName: "historyPageText"
                text: vm.pagerText
                font.pixelSize: 15
                color: Theme.muted
            }
            SecondaryButton {
                objectName: "historyNext"
                text: L.t("Далее")
                enabled: vm.canGoForward
                onClicked: vm.next()
            }
            KitSpinner {
                running: vm.loading
                color: Theme.muted
            }
        }

        KitText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            text: L.t("CSV включает все операции выбранного типа и поиска, а не только текущую страницу.")
            font.pixelSize: 14
            color: Theme.muted
            WalletAssembly.block: WalletAssembly.Footer
        }
    }
}
