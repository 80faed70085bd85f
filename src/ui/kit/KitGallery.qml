import QtQuick
import QtQuick.Layouts
import Wallet

// Every component of the visual kit in its states, on the window background:
// a page for looking at the kit and for the GUI tests. It mounts its own sheet
// host, notice layer and corner notices like the main window does.
Rectangle {
    id: gallery
    objectName: "kitGallery"

    color: Theme.window
    implicitWidth: 1440
    implicitHeight: 900

    property string method: "card"
    property string currency: "RUB"
    property string coin: "usdt_trc20"
    property string amount: "1 500"
    property bool fromBalance: true
    property alias page: page
    property alias depositSheet: depositSheet
    property alias paymentSheet: paymentSheet

    readonly property var currencyChoices: {
        const out = []
        for (const code of DepositCurrencies.fiat)
            out.push({ id: code, title: code + " · " + DepositCurrencies.symbol(code), detail: "" })
        return out
    }
    readonly property var coinChoices: [
        { id: "usdt_trc20", title: "USDT · Tether", detail: "TRC-20" },
        { id: "usdt_ton", title: "USDT · Tether", detail: "TON" },
        { id: "btc", title: "BTC · Bitcoin", detail: "Bitcoin" },
        { id: "eth", title: "ETH · Ethereum", detail: "ERC-20" },
        { id: "ton", title: "TON · Toncoin", detail: "TON" }
    ]

    Flickable {
        id: page
        objectName: "galleryPage"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 80
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: content
            x: 40
            y: 36
            width: page.width - 80
            spacing: 32

            PageHeading {
                title: "Визуальный набор"
                subtitle: "Цвета, стекло, кнопки, поля, выбор, заголовки и уведомления Dodazu."
                actions: [
                    WalletWebLink {},
                    SecondaryButton {
                        objectName: "openDeposit"
                        compact: true
                        text: "Открыть лист"
                        symbol: "plus"
                        onClicked: depositSheet.presented = true
                    }
                ]
            }

            WalletColumns {
                id: columns
                sidebarWidth: 430
                minimumPrimaryWidth: 640
                primaryIdealWidth: 640

                primary: [
                    GallerySection {
                        title: "Кнопки"
                        note: "Покой, наведение, нажатие, недоступна; приглушённая и компактная формы."
                        GridLayout {
                            columns: 4
                            columnSpacing: 16
                            rowSpacing: 10
                            PrimaryButton { objectName: "primaryRest"; text: "Перейти к оплате" }
                            PrimaryButton { objectName: "primaryHover"; text: "Перейти к оплате"; previewHover: true }
                            PrimaryButton { text: "Перейти к оплате"; previewPress: true }
                            PrimaryButton { objectName: "primaryDisabled"; text: "Перейти к оплате"; enabled: false }
                            GalleryCaption { text: "основная" }
                            GalleryCaption { text: "наведение" }
                            GalleryCaption { text: "нажатие" }
                            GalleryCaption { text: "недоступна" }
                            PrimaryButton { text: "Пополнить"; symbol: "plus"; subdued: true }
                            PrimaryButton { text: "Рассчитать"; trailingSymbol: "arrow.right"; busy: true }
                            SecondaryButton { text: "Отмена" }
                            SecondaryButton { text: "Отмена"; previewHover: true }
                            GalleryCaption { text: "приглушённая" }
                            GalleryCaption { text: "занята" }
                            GalleryCaption { text: "дополнительная" }
                            GalleryCaption { text: "наведение" }
                            SecondaryButton { objectName: "compactButton"; text: "Что нового"; symbol: "newspaper"; compact: true }
                            SecondaryButton { text: "Отмена"; enabled: false }
                            WalletPlainButton { symbol: "arrow.clockwise"; color: Theme.blue }
                            WalletPlainButton { text: "История"; trailingSymbol: "arrow.up.right"; font.pixelSize: 16; previewPress: true }
                            GalleryCaption { text: "компактная" }
                            GalleryCaption { text: "недоступна" }
                            GalleryCaption { text: "простая" }
                            GalleryCaption { text: "простая, нажатие" }
                        }
                    },
                    GallerySection {
                        title: "Стекло и карточки"
                        RowLayout {
                            spacing: 16
                            Layout.fillWidth: true
                            Repeater {
                                model: [
                                    { label: "стекло", highlighted: false, lightweight: false, hover: false },
                                    { label: "выделено", highlighted: true, lightweight: false, hover: false },
                                    { label: "наведение", highlighted: false, lightweight: false, hover: true },
                                    { label: "лёгкая", highlighted: false, lightweight: true, hover: false },
                                    { label: "лёгкая, выделена", highlighted: true, lightweight: true, hover: false }
                                ]
                                Item {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    implicitHeight: 96
                                    DarkGlassSurface {
                                        anchors.fill: parent
                                        radius: 20
                                        highlighted: modelData.highlighted
                                        lightweight: modelData.lightweight
                                        previewHover: modelData.hover
                                    }
                                    KitText {
                                        anchors.centerIn: parent
                                        text: modelData.label
                                        font.pixelSize: 14
                                        color: Theme.ink
                                    }
                                }
                            }
                        }
                        GlassCard {
                            SheetHeading {
                                title: "Пополнить Dodazu"
                                subtitle: "Сохраните средства для следующего пополнения Steam."
                            }
                            MoneyRow { title: "Сумма зачисления"; value: "1 500 ₽" }
                            MoneyRow { title: "Комиссия сервиса 1%"; value: "15 ₽" }
                            MoneyRow {
                                title: "Очень длинное название строки, которое переносится на следующую строку, а сумма остаётся целой"
                                value: "12 345,67 ₽"
                            }
                            MoneyRow { title: "К оплате"; value: "1 515 ₽"; prominent: true }
                        }
                    },
                    GallerySection {
                        title: "Поля и выбор"
                        RowLayout {
                            spacing: 16
                            Layout.fillWidth: true
                            Field {
                                objectName: "amountField"
                                title: "Сумма зачисления"
                                placeholder: "100–15 000"
                                value: gallery.amount
                                onEdited: (text) => gallery.amount = text
                            }
                            Field {
                                title: "Email для чека"
                                placeholder: "name@example.com"
                            }
                        }
                        GlassPaymentPicker {
                            objectName: "paymentPicker"
                            selection: gallery.method
                            cardAvailable: true
                            walletAvailable: true
                            stripeAvailable: true
                            cryptoAvailable: true
                            onActivated: (code) => gallery.method = code
                        }
                        GlassPaymentPicker { selection: "sbp" }
                        // One of several (radio buttons of a named group) and
                        // an on/off setting.
                        ChoiceGroup {
                            objectName: "amountChoices"
                            title: "Сумма"
                            Layout.fillWidth: true
                            Flow {
                                anchors.fill: parent
                                spacing: 9
                                Repeater {
                                    model: ["500", "1 500", "5 000"]
                                    ChoiceButton {
                                        id: amountChoice
                                        required property string modelData
                                        text: amountChoice.modelData + " ₽"
                                        chosen: gallery.amount === amountChoice.modelData
                                        color: chosen ? Theme.blue : Theme.muted
                                        font.pixelSize: 15
                                        leftPadding: 14
                                        rightPadding: 14
                                        topPadding: 9
                                        bottomPadding: 9
                                        background: Rectangle {
                                            radius: height / 2
                                            color: amountChoice.chosen ? Theme.fade(Theme.blue, 0.1) : Theme.canvas
                                        }
                                        onClicked: gallery.amount = amountChoice.modelData
                                    }
                                }
                            }
                        }
                        KitSwitch {
                            objectName: "gallerySwitch"
                            text: "Оплатить с баланса"
                            checked: gallery.fromBalance
                            Layout.fillWidth: true
                            onClicked: gallery.fromBalance = !checked
                        }
                        RowLayout {
                            spacing: 16
                            Layout.fillWidth: true
                            GlassChoicePicker {
                                objectName: "coinPicker"
                                title: "Монета и сеть"
                                choices: gallery.coinChoices
                                selection: gallery.coin
                                onActivated: (id) => gallery.coin = id
                            }
                            ColumnLayout {
                                spacing: 9
                                Layout.preferredWidth: 180
                                Layout.fillWidth: false
                                KitText {
                                    horizontalAlignment: Text.AlignLeft
                                    text: "Валюта суммы"
                                    font.pixelSize: 16
                                    font.weight: Font.Medium
                                    color: Theme.muted
                                }
                                GlassChoicePicker {
                                    objectName: "currencyPicker"
                                    title: "Валюта суммы"
                                    compact: true
                                    choices: gallery.currencyChoices
                                    selection: gallery.currency
                                    onActivated: (id) => gallery.currency = id
                                }
                            }
                            GlassChoicePicker {
                                title: "Регион активации"
                                compact: true
                                choices: []
                                selection: ""
                            }
                        }
                    }
                ]

                secondary: [
                    GallerySection {
                        title: "Знаки и ссылки"
                        RowLayout {
                            spacing: 18
                            BrandIcon { size: 64; crestScale: 19 / 22 }
                            BrandIcon { size: 44; crestScale: 19 / 22 }
                            BrandIcon { size: 32; crestScale: 19 / 22 }
                            ColumnLayout {
                                spacing: 3
                                WalletWordmark { size: 24; tracking: 1 }
                                KitText {
                                    horizontalAlignment: Text.AlignLeft
                                    text: "Dodazu"
                                    font.pixelSize: 14
                                    color: Theme.muted
                                }
                            }
                        }
                        MainSiteLink { objectName: "mainSiteLink" }
                        RowLayout {
                            spacing: 16
                            WalletWebLink {}
                            WalletProfileLabel { name: "Алексей Смирнов-Верховцев"; signedIn: true }
                            WalletCloseButton {}
                        }
                    },
                    GallerySection {
                        title: "Шрифты"
                        note: "Inter, Noto для других письменностей и флагов, цифры одной ширины."
                        KitText {
                            horizontalAlignment: Text.AlignLeft
                            // Left-to-right marks keep each right-to-left name in its place.
                            text: "Русский · English · 中文 · 日本語 · 한국어 · العربية\u200E · עברית\u200E · हिन्दी · ไทย"
                            font.pixelSize: 17
                            color: Theme.ink
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                        }
                        KitText {
                            horizontalAlignment: Text.AlignLeft
                            text: "🇷🇺 🇺🇸 🇨🇳 🇦🇪 🇪🇸 🇧🇷 🇫🇷 🇩🇪 🇯🇵 🇰🇷 🇮🇳 🇹🇭"
                            font.pixelSize: 20
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                        }
                        KitText {
                            horizontalAlignment: Text.AlignLeft
                            text: "1 111,11 ₽\n8 888,88 ₽"
                            font.family: KitFonts.tabularFamily
                            font.pixelSize: 17
                            font.weight: Font.Medium
                            color: Theme.ink
                        }
                    },
                    GallerySection {
                        title: "Палитра"
                        GridLayout {
                            columns: 6
                            columnSpacing: 10
                            rowSpacing: 10
                            Repeater {
                                model: ["ink", "muted", "blue", "action", "navy", "canvas",
                                        "surface", "glass", "line", "credit", "debit", "warning"]
                                ColumnLayout {
                                    required property string modelData
                                    spacing: 4
                                    Rectangle {
                                        implicitWidth: 58
                                        implicitHeight: 40
                                        radius: 10
                                        color: Theme[modelData]
                                        border.width: 1
                                        border.color: Theme.line
                                    }
                                    GalleryCaption { text: modelData }
                                }
                            }
                        }
                    },
                    GallerySection {
                        title: "Пустой список"
                        GlassCard {
                            padding: 16
                            EmptyState {
                                symbol: "clock.arrow.circlepath"
                                title: "Пока ни одной операции"
                                subtitle: "Пополните Dodazu или Steam — операции появятся здесь вместе со статусом и суммой."
                            }
                        }
                    },
                    GallerySection {
                        title: "Символы"
                        GridLayout {
                            columns: 10
                            columnSpacing: 8
                            rowSpacing: 8
                            Repeater {
                                model: gallery.symbolNames
                                Rectangle {
                                    required property string modelData
                                    implicitWidth: 34
                                    implicitHeight: 34
                                    radius: 9
                                    color: Theme.fade(Theme.ink, 0.04)
                                    SymbolIcon {
                                        anchors.centerIn: parent
                                        name: modelData
                                        size: 17
                                        color: Theme.ink
                                    }
                                }
                            }
                        }
                    },
                    GallerySection {
                        title: "Уведомления"
                        Flow {
                            spacing: 10
                            Layout.fillWidth: true
                            SecondaryButton { objectName: "showError"; compact: true; text: "Ошибка"; onClicked: demo.showError() }
                            SecondaryButton { objectName: "showQuestion"; compact: true; text: "Вопрос"; onClicked: demo.showQuestion() }
                            SecondaryButton { objectName: "showToast"; compact: true; text: "Готово"; onClicked: demo.showToast() }
                            SecondaryButton { objectName: "showCorner"; compact: true; text: "В углу"; onClicked: demo.showCornerNotices() }
                        }
                    }
                ]
            }
        }
    }

    readonly property var symbolNames: Symbols.names()

    KitGalleryDemo { id: demo }

    // A sheet the way the money sheets look, with a picker that opens a
    // second sheet on top of it.
    WalletSheet {
        id: depositSheet
        objectName: "depositSheet"
        closable: true

        ColumnLayout {
            width: 600
            spacing: 16

            Item { implicitHeight: 8 }
            SheetHeading {
                title: "Пополнить Dodazu"
                subtitle: "Сохраните средства для следующего пополнения Steam."
                Layout.leftMargin: 24
                Layout.rightMargin: 56
            }
            RowLayout {
                spacing: 16
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Field {
                    objectName: "sheetAmountField"
                    title: "Сумма зачисления"
                    placeholder: "100–15 000"
                    value: gallery.amount
                    onEdited: (text) => gallery.amount = text
                }
                ColumnLayout {
                    spacing: 9
                    Layout.preferredWidth: 180
                    Layout.fillWidth: false
                    Layout.alignment: Qt.AlignTop
                    KitText {
                        horizontalAlignment: Text.AlignLeft
                        text: "Валюта суммы"
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        color: Theme.muted
                    }
                    GlassChoicePicker {
                        objectName: "sheetCurrencyPicker"
                        title: "Валюта суммы"
                        compact: true
                        choices: gallery.currencyChoices
                        selection: gallery.currency
                        onActivated: (id) => gallery.currency = id
                    }
                }
            }
            GlassPaymentPicker {
                selection: gallery.method
                stripeAvailable: true
                cryptoAvailable: true
                onActivated: (code) => gallery.method = code
                Layout.leftMargin: 24
                Layout.rightMargin: 24
            }
            KitText {
                horizontalAlignment: Text.AlignLeft
                text: "Сумма задаёт эквивалент зачисления в Dodazu. Комиссия 1% и расходы провайдера оплачиваются отдельно."
                font.pixelSize: 14
                color: Theme.muted
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
            }
            RowLayout {
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                SecondaryButton { text: "Отмена"; onClicked: depositSheet.dismiss() }
                Item { Layout.fillWidth: true }
                PrimaryButton {
                    objectName: "openPaymentSheet"
                    text: "Рассчитать сумму"
                    onClicked: paymentSheet.presented = true
                }
            }
            Item { implicitHeight: 8 }
        }
    }

    WalletSheet {
        id: paymentSheet
        objectName: "paymentSheet"

        WalletSheetHeightLimit {
            width: 520
            ColumnLayout {
                width: 520
                spacing: 12
                Item { implicitHeight: 12 }
                SheetHeading {
                    title: "Оплата"
                    subtitle: "Лист денег не выше 680 pt: длинное содержимое прокручивается."
                    Layout.leftMargin: 24
                    Layout.rightMargin: 56
                }
                Repeater {
                    model: 14
                    MoneyRow {
                        required property int index
                        title: "Строка " + (index + 1)
                        value: (index + 1) * 100 + " ₽"
                        Layout.leftMargin: 24
                        Layout.rightMargin: 24
                    }
                }
                Item { implicitHeight: 12 }
            }
        }
    }

    SheetHost {}

    WalletCornerNoticesView {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        z: 50
    }

    NoticeLayer {}
    FocusRingLayer {}
}
