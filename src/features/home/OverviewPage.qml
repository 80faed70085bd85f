import QtQuick
import QtQuick.Layouts
import Wallet

// The home page: the web-version link and the header controls, the banner
// carousel, the balance card beside the quick Steam top-up card, the plan and
// spending tiles, the saved Steam logins, the three most recent operations
// and a reassurance footer. It fills the width its parent gives it and is as
// tall as its content (the root view scrolls it). It sends nothing to the
// service: it reads the store and switches pages or opens sheets.
Item {
    id: page
    objectName: "overviewPage"

    readonly property alias overview: overview

    width: parent ? parent.width : implicitWidth
    implicitWidth: 960
    implicitHeight: column.implicitHeight

    OverviewModel { id: overview }

    ColumnLayout {
        id: column
        width: page.width
        spacing: 23

        // --- top row ---------------------------------------------------
        RowLayout {
            id: topRow
            objectName: "overviewTopRow"
            Layout.fillWidth: true
            WalletAssembly.block: WalletAssembly.Introduction
            spacing: 16

            // The link's full width: its title, globe, gap and padding.
            readonly property bool linkFits: linkTitle.advanceWidth + 64 + 2 * spacing + 8 + controls.implicitWidth <= page.width
            TextMetrics {
                id: linkTitle
                text: L.t("Веб-версия")
                font.pixelSize: 17
                font.weight: Font.Medium
            }
            WalletWebLink {
                // Where the row would not fit (the narrowest windows), the
                // link keeps only its globe.
                text: topRow.linkFits ? L.t("Веб-версия") : ""
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }
            WalletHeaderControls { id: controls }
        }

        // --- banners -----------------------------------------------------
        WalletHomeBanner {
            onAppeared: overview.releaseCheck()
        }

        // --- balance and quick top-up -------------------------------------
        WalletColumns {
            objectName: "balanceRow"
            sidebarWidth: 320
            minimumPrimaryWidth: 440
            primaryIdealWidth: 440
            primary: [
                BalanceCard {
                    TourTarget.name: "balance"
                    WalletAssembly.block: WalletAssembly.Balance
                }
            ]
            secondary: [
                QuickTopUpCard {
                    overview: overview
                    WalletAssembly.block: WalletAssembly.Steam
                }
            ]
        }

        // --- plan and spending tiles ---------------------------------------
        RowLayout {
            objectName: "tileRow"
            Layout.fillWidth: true
            spacing: 16
            StatTile {
                objectName: "planTile"
                WalletAssembly.block: WalletAssembly.Plan
                title: L.t("Ваш тариф")
                value: overview.planValue
                symbol: "sparkles"
                caption: overview.planCaption
                hasAction: overview.planOffersUpgrade
                onAction: overview.openPlans()
            }
            StatTile {
                objectName: "spendingTile"
                WalletAssembly.block: WalletAssembly.Spending
                title: L.t("На игры в этом месяце")
                value: overview.spendingValue
                symbol: "gamecontroller"
                caption: L.t("Успешные пополнения Steam")
            }
        }

        // --- saved logins and recent operations ----------------------------
        WalletColumns {
            objectName: "listsRow"
            sidebarWidth: 400
            minimumPrimaryWidth: 360
            primaryIdealWidth: 360
            primary: [
                GlassCard {
                    objectName: "steamLoginsCard"
                    WalletAssembly.block: WalletAssembly.Accounts
                    spacing: 16

                    RowLayout {
                        Layout.fillWidth: true
                        CardTitle {
                            text: L.t("Мои Steam-аккаунты")
                            Layout.fillWidth: true
                        }
                        WalletPlainButton {
                            id: addLogin
                            objectName: "addLoginButton"
                            symbol: "plus"
                            font.pixelSize: 20
                            color: Theme.blue
                            Accessible.name: L.t("Сохранить логин Steam")
                            onClicked: overview.addLogin()
                            KitToolTip {
                                visible: addLogin.hovered
                                text: L.t("Сохранить логин Steam")
                            }
                        }
                    }

                    Repeater {
                        model: overview.accounts
                        delegate: RowLayout {
                            id: login
                            required property var modelData
                            objectName: "steamLogin"
                            Layout.fillWidth: true
                            spacing: 12
                            Rectangle {
                                implicitWidth: 49
                                implicitHeight: 49
                                radius: 15
                                color: Theme.fade(Theme.blue, 0.06)
                                SymbolIcon {
                                    anchors.centerIn: parent
                                    name: "gamecontroller.fill"
                                    size: 24
                                    color: Theme.blue
                                }
                            }
                            ColumnLayout {
                                spacing: 5
                                Layout.fillWidth: true
                                KitText {
                                    objectName: "steamLoginName"
                                    text: login.modelData.name
                                    horizontalAlignment: Text.AlignLeft
                                    font.pixelSize: 17
                                    font.weight: Font.DemiBold
                                    color: Theme.ink
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                                KitText {
                                    objectName: "steamLoginLogin"
                                    text: login.modelData.login
                                    horizontalAlignment: Text.AlignLeft
                                    font.pixelSize: 15
                                    color: Theme.muted
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                            }
                            WalletPlainButton {
                                objectName: "openLoginButton"
                                symbol: "arrow.up.right"
                                font.pixelSize: 18
                                color: Theme.blue
                                Accessible.name: L.t("Пополнить Steam") + " " + login.modelData.login
                                onClicked: overview.openLogin(login.modelData.login)
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "steamLoginsEmpty"
                        visible: overview.accounts.length === 0
                        Layout.fillWidth: true
                        Layout.topMargin: 10
                        Layout.bottomMargin: 10
                        spacing: 13
                        KitText {
                            text: L.t("Ваш Steam — в одном клике.")
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: 17
                            font.weight: Font.Medium
                            color: Theme.ink
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        KitText {
                            text: L.t("Сохраните логин, чтобы не вводить его каждый раз. Пароль не нужен.")
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: 15
                            lineHeight: 1.2
                            color: Theme.muted
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        SecondaryButton {
                            objectName: "saveLoginButton"
                            text: L.t("Сохранить логин Steam")
                            onClicked: overview.addLogin()
                        }
                    }
                }
            ]
            secondary: [
                GlassCard {
                    objectName: "recentOperationsCard"
                    WalletAssembly.block: WalletAssembly.History
                    spacing: 12

                    RowLayout {
                        Layout.fillWidth: true
                        CardTitle {
                            text: L.t("Последние операции")
                            Layout.fillWidth: true
                        }
                        WalletPlainButton {
                            objectName: "allOperationsButton"
                            text: L.t("Все")
                            font.pixelSize: 15
                            color: Theme.blue
                            onClicked: overview.openHistory()
                        }
                    }

                    Repeater {
                        model: overview.recentOperations
                        delegate: OperationRow {
                            required property var modelData
                            objectName: "recentOperation"
                            operation: modelData
                            compact: true
                        }
                    }

                    KitText {
                        objectName: "recentOperationsEmpty"
                        visible: overview.recentOperations.length === 0
                        Layout.fillWidth: true
                        Layout.topMargin: 35
                        Layout.bottomMargin: 35
                        text: L.t("Здесь появится ваша первая операция.")
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: 16
                        color: Theme.muted
                        wrapMode: Text.Wrap
                    }
                }
            ]
        }

        // --- footer ----------------------------------------------------------
        RowLayout {
            objectName: "overviewFooter"
            WalletAssembly.block: WalletAssembly.Footer
            Layout.fillWidth: true
            Layout.leftMargin: 3
            Layout.rightMargin: 3
            spacing: 8
            SymbolIcon {
                name: "lock.shield"
                size: 14
                color: Theme.fade(Theme.muted, 0.75)
            }
            KitText {
                text: L.t("Пароль Steam остаётся только у вас.")
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.fade(Theme.muted, 0.75)
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            KitText {
                // The brand word, never translated.
                text: "VELMORRANT"
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: 14
                font.weight: Font.Medium
                font.letterSpacing: 2
                color: Theme.fade(Theme.muted, 0.75)
            }
        }
    }

    component CardTitle: KitText {
        heading: true
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: 20
        font.weight: Font.DemiBold
        color: Theme.ink
        elide: Text.ElideRight
    }
}
