// ctest: timeout 900
#include "AtSpiClient.h"
#include "DoubleClient.h"
#include "PrivateDisplay.h"
#include "PrivateKeyring.h"
#include "QrDecode.h"
#include "ServiceDouble.h"
#include "TestMain.h"

#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "ui/tour/WalletTour.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Node = AtSpiClient::Node;

namespace {
const QString customerId = u"u1"_s;
const QString customerEmail = u"anna@example.com"_s;
const QString customerToken = u"main-road-token"_s;
constexpr int appearsWithinMs = 20000;
// The program asks about an order in doubt by itself 3, 10 and 30 s after
// the doubt; a hang guard far above that.
constexpr int selfCheckWithinMs = 180000;
} // namespace

// The main road through the real program, driven as a person with a screen
// reader would drive it: every control is found by its role and name in the
// accessibility tree (AT-SPI) and worked through its actions, and the QR code
// is read off the screen; on the way the sections read as page tabs and every
// set of choices as a named group of radio buttons. The program runs on a
// display of its own against the service double, in a session with a keyring
// of its own.
//
// Each step is one test function; after a failed step the rest are skipped.
class MainRoadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(display.start());
        QVERIFY2(accessibilityBus.start(), "no session bus to serve the accessibility bus on");
        // What goes by itself (a toast) is heard as it shows.
        QVERIFY(shows.start());
        QVERIFY(service.start());
        service.addAccount(customerId, u"Анна Соколова"_s, customerEmail, customerToken);
        clock.start();
    }

    void init()
    {
        if (broken)
            QSKIP("an earlier step of the road failed");
    }

    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            broken = true;
            qWarning().noquote() << "The program said:\n" << QString::fromLocal8Bit(app.readAll());
        }
    }

    void cleanupTestCase()
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
        qInfo("the road took %lld ms", qint64(clock.elapsed()));
    }

    void launchesWithoutASession()
    {
        // A first launch on this computer: no session yet; the customer
        // reads Russian and has seen the tour on another device.
        QVERIFY(home.isValid());
        {
            UserDefaults defaults(home.filePath(u"config/com.velmorrant.wallet/defaults.conf"_s));
            defaults.setValue(u"wallet.language"_s, u"ru"_s);
            defaults.setValue(WalletTour::key(customerId), true);
            defaults.sync();
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
        environment.insert(u"WALLET_DEVELOPMENT_SERVICE_BASE"_s, service.baseUrl());
        environment.insert(u"DISPLAY"_s, display.name());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        // The accessibility bridge on, whatever the test session says.
        environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        environment.remove(u"QT_ACCESSIBILITY"_s);
        environment.remove(u"NO_AT_BRIDGE"_s);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(WALLET_APP_EXECUTABLE));
        QVERIFY(app.waitForStarted(10000));

        QVERIFY2(QTest::qWaitFor([&] { return ui.attach(app.processId()); }, appearsWithinMs),
                 "the program put no window in the accessibility tree");
        // A guest: the header offers to sign in.
        QVERIFY(appears(u"push button"_s, u"Войти"_s));
        // The customer comes to the window (launched again, the program
        // brings its window forward): what it acknowledges is pressed in the
        // active window.
        QProcess again;
        again.setProcessEnvironment(environment);
        again.start(QStringLiteral(WALLET_APP_EXECUTABLE));
        QVERIFY(again.waitForFinished(appearsWithinMs));
    }

    void signsInByCode()
    {
        // The dashboard takes input a moment after it shows (it fades in,
        // and its controls read as enabled meanwhile): press until the
        // sheet is up, as a person would.
        Node signIn;
        QVERIFY(appears(u"push button"_s, u"Войти"_s, &signIn));
        const bool opened = QTest::qWaitFor([&] {
            if (!ui.find(u"text"_s, u"Почта"_s).isNull())
                return true;
            ui.press(signIn);
            return !ui.find(u"text"_s, u"Почта"_s).isNull();
        }, appearsWithinMs);
        QVERIFY2(opened, qPrintable(ui.dump()));
        Node address, send;
        QVERIFY(appears(u"text"_s, u"Почта"_s, &address));
        QVERIFY(ui.setText(address, customerEmail));
        QVERIFY(appears(u"push button"_s, u"Получить код"_s, &send));
        QVERIFY(QTest::qWaitFor([&] { return ui.has(send, AtSpiClient::Enabled); }, appearsWithinMs));
        QVERIFY(ui.press(send));

        // The code as the customer's mailbox would show it.
        QString code;
        QVERIFY(QTest::qWaitFor([&] {
            DoubleClient client(service);
            const QJsonArray codes =
                QJsonDocument::fromJson(client.send("GET", u"/__double/codes?target="_s + customerEmail).body).array();
            code = codes.isEmpty() ? QString() : codes.last().toObject().value(u"code"_s).toString();
            return !code.isEmpty();
        }, appearsWithinMs));
        const QList<ServiceDouble::Request> started = sent(u"POST"_s, u"/auth/otp/start"_s);
        QCOMPARE(started.size(), 1);
        QVERIFY(!started.first().hasHeader(u"Authorization"_s));

        Node field, confirm;
        QVERIFY(appears(u"text"_s, u"Код из сообщения"_s, &field));
        QVERIFY(ui.setText(field, code));
        QVERIFY(appears(u"push button"_s, u"Подтвердить и войти"_s, &confirm));
        QVERIFY(QTest::qWaitFor([&] { return ui.has(confirm, AtSpiClient::Enabled); }, appearsWithinMs));
        QVERIFY(ui.press(confirm));

        // The toast, heard as it showed (it goes by itself after 4 s).
        QVERIFY2(QTest::qWaitFor([&] { return shows.heard(u"Вы вошли в свой Dodazu"_s); }, appearsWithinMs),
                 qPrintable(shows.names().join(u'\n')));
        QVERIFY(appears(u"heading"_s, u"Последние операции"_s));
        // The sidebar says which page is on show, also to a screen reader
        // that came on after the window was made: its sections are page
        // tabs, the one on show checked.
        Node overview;
        QVERIFY(appears(u"page tab"_s, u"Обзор"_s, &overview));
        QVERIFY(ui.has(overview, AtSpiClient::Checked));
        QCOMPARE(checkedSections(), QStringList{u"Обзор"_s});
        QCOMPARE(checkBoxes(), QStringList());
        // The session is kept where the desktop keeps passwords.
        QVERIFY(!SecureStore::read(u"cloud"_s).value_or(QString()).isEmpty());
    }

    void opensTheSteamPage()
    {
        // A customer without a PIN is offered one once a session: not now.
        // The offer comes once the run's status is read; it takes the press
        // a moment after it shows, as the dashboard does: press until it goes.
        QVERIFY(appears(u"heading"_s, u"Задайте код-пароль"_s));
        QVERIFY(QTest::qWaitFor([&] {
            const Node close = ui.find(u"push button"_s, u"Закрыть"_s);
            if (close.isNull())
                return true;
            ui.press(close);
            return false;
        }, appearsWithinMs));

        Node steam;
        QVERIFY(appears(u"page tab"_s, u"Пополнить Steam"_s, &steam));
        QVERIFY(ui.press(steam));
        QVERIFY(appears(u"heading"_s, u"Куда зачислить"_s));
        // The first saved login, 1 000 in roubles, by SBP.
        Node login, amount, sbp;
        QVERIFY(appears(u"push button"_s, u"Steam-аккаунт"_s, &login));
        QCOMPARE(ui.description(login), u"Основной · gabe_newell. Открывает список"_s);
        QVERIFY(appears(u"text"_s, u"Зачислить в Steam, RUB"_s, &amount));
        QCOMPARE(ui.text(amount), u"1000"_s);
        QVERIFY(appears(u"radio button"_s, u"СБП"_s, &sbp));
        QVERIFY2(ui.has(sbp, AtSpiClient::Checked), "the chosen method does not read as chosen");
        // The methods and the amounts are radio buttons of named groups, the
        // chosen one checked; the page is a page tab now, and no control
        // reads as a check box.
        QStringList checked;
        QCOMPARE(choices(u"Оплата"_s, &checked), (QStringList{u"СБП"_s, u"Карта"_s, u"Dodazu"_s}));
        QCOMPARE(checked, QStringList{u"СБП"_s});
        QCOMPARE(choices(u"Зачислить в Steam, RUB"_s, &checked).size(), 4);
        QCOMPARE(checked, QStringList{u"1000 ₽"_s});
        QCOMPARE(checkedSections(), QStringList{u"Пополнить Steam"_s});
        QCOMPARE(checkBoxes(), QStringList());
        // The receipt goes to the customer's address.
        Node email;
        QVERIFY(appears(u"text"_s, u"Email для чека"_s, &email));
        QVERIFY(ui.setText(email, customerEmail));
        QVERIFY(QTest::qWaitFor([&] { return ui.text(email) == customerEmail; }, appearsWithinMs));
    }

    void ordersAfterTheCheck()
    {
        Node calculate;
        QVERIFY(appears(u"push button"_s, u"Рассчитать пополнение"_s, &calculate));
        QVERIFY(ui.press(calculate));
        QVERIFY(appears(u"heading"_s, u"Всё верно?"_s));
        QVERIFY(appears(u"label"_s, u"gabe_newell"_s));
        QVERIFY(appears(u"label"_s, u"1 000 ₽"_s));

        const QList<ServiceDouble::Request> quotes = sent(u"POST"_s, u"/v1/quote"_s);
        QCOMPARE(quotes.size(), 1);
        const QJsonObject quote = quotes.first().json().toObject();
        QCOMPARE(quote.keys(), (QStringList{u"amount"_s, u"deferred"_s, u"login"_s, u"method"_s, u"promoCode"_s, u"useBonus"_s}));
        QCOMPARE(quote.value(u"login"_s).toString(), u"gabe_newell"_s);
        QCOMPARE(quote.value(u"amount"_s).toInteger(), qint64(100000));
        QCOMPARE(quote.value(u"method"_s).toString(), u"sbp"_s);
        QCOMPARE(quote.value(u"useBonus"_s), QJsonValue(false));
        QCOMPARE(quote.value(u"promoCode"_s).toString(), QString());
        deferred = quote.value(u"deferred"_s).toBool();
        total = readAfter(u"label"_s, u"К оплате"_s);
        QVERIFY2(total.endsWith(u" ₽"_s), qPrintable(total));

        // The order waits for the consent. (Qt 6.4 tells a screen reader
        // nothing of a greyed-out control, so that cannot be read here.)
        const auto order = [&] {
            return ui.find([&](const Node &node) { return plain(ui.name(node)).startsWith(u"Перейти к оплате · "_s); });
        };
        QVERIFY(QTest::qWaitFor([&] { return !order().isNull(); }, appearsWithinMs));
        Node consent;
        QVERIFY(appears(
            [&](const Node &node) {
                return ui.role(node) == u"check box"_s && ui.name(node).startsWith(u"Логин получателя верный."_s);
            },
            &consent));
        QVERIFY(ui.act(consent, u"Toggle"_s));
        QVERIFY(QTest::qWaitFor([&] { return ui.has(consent, AtSpiClient::Checked); }, appearsWithinMs));
        QVERIFY(ui.press(order()));
    }

    void showsTheQrOfThePaymentLink()
    {
        QVERIFY(appears(u"heading"_s, u"Пополнение Steam"_s));
        QVERIFY(QTest::qWaitFor([&] { return !sent(u"POST"_s, u"/v1/orders"_s).isEmpty(); }, appearsWithinMs));
        // The order as the service keeps it.
        DoubleClient client(service);
        const DoubleClient::Answer state = client.get(u"/v1/state"_s, customerToken.toUtf8());
        QCOMPARE(state.status, 200);
        double newest = 0;
        for (const QJsonValue &value : state.object().value(u"transactions"_s).toArray()) {
            const QJsonObject operation = value.toObject();
            if (operation.value(u"kind"_s) == u"steam"_s && operation.value(u"status"_s) == u"PAYMENT_PENDING"_s
                && operation.value(u"created"_s).toDouble() > newest) {
                newest = operation.value(u"created"_s).toDouble();
                orderId = operation.value(u"id"_s).toString();
                paymentLink = operation.value(u"paymentURL"_s).toString();
            }
        }
        QVERIFY2(!orderId.isEmpty() && !paymentLink.isEmpty(), state.body.constData());

        QVERIFY(appears(u"label"_s, orderId));
        QVERIFY(appears(u"label"_s, u"Ожидает оплаты"_s));
        QCOMPARE(stages(), (QStringList{u"текущий этап"_s, u"следующий этап"_s, u"следующий этап"_s, u"следующий этап"_s}));
        Node qr;
        QVERIFY(appears(u"graphic"_s, u"QR"_s, &qr));
        // Read off the screen as a phone's camera would.
        QString decoded;
        QRect frame;
        QVERIFY2(QTest::qWaitFor([&] {
                     frame = ui.extents(qr);
                     decoded = decodeQrPicture(display.grab().copy(frame));
                     return !decoded.isEmpty();
                 }, appearsWithinMs),
                 qPrintable(u"no QR code in %1,%2 %3×%4"_s.arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
        QCOMPARE(decoded, paymentLink);
    }

    void settlesOncePaid()
    {
        // The customer pays on the bank's page; the top-up then leaves the
        // queue, if it was queued, and runs its course on the service's clock.
        const QJsonObject order{{u"account"_s, customerId}, {u"id"_s, orderId}};
        service.control("POST", u"/__double/orders/paid"_s, order);
        if (deferred)
            service.control("POST", u"/__double/orders/release"_s, order);
        service.advanceClock(61);
        Node refresh;
        QVERIFY(appears(u"push button"_s, u"Обновить статус"_s, &refresh));
        QVERIFY(ui.press(refresh));
        QVERIFY(QTest::qWaitFor([&] { return readAfter(u"heading"_s, u"Пополнение Steam"_s) == u"Выполнено"_s; }, appearsWithinMs));
        QCOMPARE(stages(), QStringList(4, u"этап пройден"_s));
    }

    void listsTheOperationOnTheOverview()
    {
        Node done, home;
        QVERIFY(appears(u"push button"_s, u"Готово"_s, &done));
        QVERIFY(ui.press(done));
        QVERIFY(appears(u"page tab"_s, u"Обзор"_s, &home));
        QVERIFY(ui.press(home));
        QVERIFY(appears(u"heading"_s, u"Последние операции"_s));
        // The newest operation comes first.
        Node first;
        QVERIFY(QTest::qWaitFor([&] {
            const QList<Node> shown = ui.showing();
            bool below = false;
            for (const Node &node : shown) {
                if (below && ui.role(node) == u"push button"_s && ui.name(node) != u"Все"_s) {
                    first = node;
                    return ui.description(node) == u"Выполнено"_s;
                }
                below = below || (ui.role(node) == u"heading"_s && ui.name(node) == u"Последние операции"_s);
            }
            return false;
        }, appearsWithinMs));
        // At what it cost.
        QCOMPARE(plain(ui.name(first)), u"Пополнение Steam, "_s + total);
    }

    void readsTheCatalogue()
    {
        Node catalogue;
        QVERIFY(appears(u"page tab"_s, u"Игры и приложения"_s, &catalogue));
        QVERIFY(ui.press(catalogue));
        QVERIFY(appears(u"heading"_s, u"Игры и приложения"_s));
        // The families and the brands: radio buttons of named groups, one
        // of each checked.
        QVERIFY(appears(u"radio button"_s, u"Все"_s));
        QStringList checked;
        QCOMPARE(choices(u"Категории"_s, &checked).size(), 6);
        QCOMPARE(checked.size(), 1);
        QVERIFY(choices(u"Бренды"_s, &checked).contains(u"Все"_s));
        QCOMPARE(checked, QStringList{u"Все"_s});
        QCOMPARE(checkedSections(), QStringList{u"Игры и приложения"_s});
        QCOMPARE(checkBoxes(), QStringList());
    }

    void sentOneOrder()
    {
        const QList<ServiceDouble::Request> orders = sent(u"POST"_s, u"/v1/orders"_s);
        QCOMPARE(orders.size(), 1);
        const QJsonObject body = orders.first().json().toObject();
        QStringList keys{u"email"_s, u"idempotency"_s, u"quoteId"_s};
        if (deferred)
            keys.prepend(u"deferredConsent"_s);
        QCOMPARE(body.keys(), keys);
        QCOMPARE(body.value(u"email"_s).toString(), customerEmail);
        QVERIFY(!body.value(u"quoteId"_s).toString().isEmpty());
        const QRegularExpression upperUuid(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
        QVERIFY2(upperUuid.match(body.value(u"idempotency"_s).toString()).hasMatch(), orders.first().body.constData());
        if (deferred)
            QCOMPARE(body.value(u"deferredConsent"_s).toString(), u"deferred-v1"_s);
    }

    // A top-up paid from the Dodazu balance: the service makes the order and
    // debits the balance, but its answer is lost on the way, and the resend's
    // too. The customer goes back, asks for a fresh quote and pays again: the
    // program sends the first order once more under its key and shows it,
    // and the balance is debited once.
    // A top-up paid from the balance whose answer is lost, and nothing
    // pressed after: the program asks about the order again by itself, the
    // in-doubt notice goes, and the order is shown, paid once.
    void balanceOrderWithALostAnswerSettlesItself()
    {
        Node steam, wallet;
        QVERIFY(appears(u"page tab"_s, u"Пополнить Steam"_s, &steam));
        QVERIFY(ui.press(steam));
        QVERIFY(appears(u"heading"_s, u"Куда зачислить"_s));
        QVERIFY(appears(u"radio button"_s, u"Dodazu"_s, &wallet));
        QVERIFY(ui.press(wallet));
        QVERIFY(QTest::qWaitFor([&] { return ui.has(wallet, AtSpiClient::Checked); }, appearsWithinMs));
        const QJsonObject before = accountState();
        const qint64 balance = before.value(u"balance"_s).toInteger();
        QStringList earlier;
        for (const QJsonValue &operation : before.value(u"transactions"_s).toArray())
            earlier.append(operation.toObject().value(u"id"_s).toString());
        service.clearRequests();

        service.loseNextAnswer(u"/v1/orders"_s, true);
        // The program's own check sends the order again soon: its answer
        // waits until the customer has read the notice.
        holdNextAnswer(u"/v1/orders"_s, u"order-notice-read"_s);
        const QString total = payFromBalance();
        QVERIFY(!total.isEmpty());
        // The order was made and paid; its answer never arrived.
        QVERIFY(QTest::qWaitFor([&] { return !sent(u"POST"_s, u"/v1/orders"_s).isEmpty(); }, appearsWithinMs));
        QVERIFY(appears(u"push button"_s, u"Понятно"_s));
        const QString told = readAfter(u"heading"_s, u"Обратите внимание"_s);
        service.openGate(u"order-notice-read"_s);
        QCOMPARE(accountState().value(u"balance"_s).toInteger(), balance - toKopecks(total));

        // Nothing pressed: the order is asked about again by the program
        // itself and shown where the customer still is, with the notice
        // read out. (The wait is a hang guard, not a measure of speed.)
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !ui.find([&](const Node &node) {
                              return ui.name(node) == u"Заказ уже оформлен — показываем его. Повторно деньги не списаны."_s;
                          }).isNull();
            },
            selfCheckWithinMs));
        QVERIFY(appears(u"heading"_s, u"Пополнение Steam"_s));
        QVERIFY(ui.find(u"push button"_s, u"Понятно"_s).isNull());

        // One order, paid once, and it is the one on show.
        const QJsonObject after = accountState();
        QStringList made;
        for (const QJsonValue &operation : after.value(u"transactions"_s).toArray()) {
            const QString id = operation.toObject().value(u"id"_s).toString();
            if (!earlier.contains(id))
                made.append(id);
        }
        QCOMPARE(made.size(), 1);
        QCOMPARE(after.value(u"balance"_s).toInteger(), balance - toKopecks(total));
        QVERIFY(appears(u"label"_s, made.first()));
        const QList<ServiceDouble::Request> orders = sent(u"POST"_s, u"/v1/orders"_s);
        QCOMPARE(orders.size(), 2);
        QCOMPARE(orders.last().json(), orders.first().json());
        // What the customer read after the lost answer.
        QCOMPARE(told, u"Ответ о заказе не дошёл — проверяем его. Не оплачивайте повторно: если заказ создан, он появится в истории операций.\n\n"
                       u"Мы сами спросим о заказе ещё раз и сообщим, чем всё закончилось. Второй раз деньги не спишутся."_s);
        // Read by the customer's acknowledgement on its payment sheet.
        QVERIFY(acknowledge(u"Готово"_s));
    }

    // A balance return whose answer is lost after the service made it, and
    // nothing pressed after: the program asks about it again by itself,
    // the in-doubt notice goes, the outcomes sheet tells it until
    // acknowledged, and the sheet shows the return, made once.
    void balanceReturnWithALostAnswerSettlesItself()
    {
        Node overview, returnButton, amount, quote, confirm;
        QVERIFY(appears(u"page tab"_s, u"Обзор"_s, &overview));
        QVERIFY(ui.press(overview));
        QVERIFY(appears(u"push button"_s, u"Вернуть"_s, &returnButton));
        QVERIFY(ui.press(returnButton));
        QVERIFY(appears(u"heading"_s, u"Вернуть средства"_s));
        QVERIFY(appears(u"text"_s, u"Сумма, ₽"_s, &amount));
        QVERIFY(ui.setText(amount, u"1000"_s));
        QVERIFY(appears(u"push button"_s, u"Рассчитать сумму"_s, &quote));
        QVERIFY(QTest::qWaitFor([&] { return ui.has(quote, AtSpiClient::Enabled); }, appearsWithinMs));
        QVERIFY(ui.press(quote));
        QVERIFY(appears(u"push button"_s, u"Подтвердить возврат"_s, &confirm));
        QVERIFY(QTest::qWaitFor([&] { return ui.has(confirm, AtSpiClient::Enabled); }, appearsWithinMs));
        const auto returns = [this] { return service.control("GET", u"/__double/returns?account=u1"_s).toArray().size(); };
        const qsizetype before = returns();
        service.clearRequests();
        service.loseNextAnswer(u"/v1/returns"_s, true);
        // The program's own check asks again soon: its answer waits until
        // the customer has read the notice.
        holdNextAnswer(u"/v1/returns"_s, u"return-notice-read"_s);
        QVERIFY(ui.press(confirm));
        QVERIFY(QTest::qWaitFor([&] { return !sent(u"POST"_s, u"/v1/returns"_s).isEmpty(); }, appearsWithinMs));
        // The in-doubt notice.
        QString notice;
        QVERIFY(QTest::qWaitFor([&] { return !(notice = readAfter(u"heading"_s, u"Обратите внимание"_s)).isEmpty(); }, appearsWithinMs));
        service.openGate(u"return-notice-read"_s);
        QVERIFY2(notice.startsWith(u"Ответ о заявке на возврат не дошёл — проверяем её."_s), qPrintable(notice));
        QCOMPARE(returns(), before + 1);

        // Nothing pressed: the return is asked about again by itself,
        // the notice goes, and the outcomes sheet tells what became of it
        // until the customer acknowledges it; the return sheet, still open
        // on it, shows it.
        const auto toldMade = [&] {
            return ui.find([&](const Node &node) { return plain(ui.name(node)).startsWith(u"Заявка на возврат создана"_s); });
        };
        QVERIFY(QTest::qWaitFor([&] { return !toldMade().isNull(); }, selfCheckWithinMs));
        QVERIFY(QTest::qWaitFor([&] { return ui.find(u"heading"_s, u"Обратите внимание"_s).isNull(); }, appearsWithinMs));
        QVERIFY(acknowledge(u"Понятно"_s));
        QVERIFY(appears(u"push button"_s, u"Обновить статус"_s));
        const QList<ServiceDouble::Request> sentReturns = sent(u"POST"_s, u"/v1/returns"_s);
        QCOMPARE(sentReturns.size(), 2);
        QCOMPARE(sentReturns.last().json(), sentReturns.first().json());
        QCOMPARE(returns(), before + 1);
        Node done;
        QVERIFY(appears(u"push button"_s, u"Готово"_s, &done));
        QVERIFY(ui.press(done));
    }

private:
    // Asks for a quote of the form as it stands, ticks the consent and
    // presses "Списать с Dodazu"; the total the confirmation showed.
    QString payFromBalance()
    {
        Node calculate;
        if (!appears(u"push button"_s, u"Рассчитать пополнение"_s, &calculate) || !ui.press(calculate))
            return {};
        if (!appears(u"heading"_s, u"Всё верно?"_s))
            return {};
        const auto order = [&] {
            return ui.find([&](const Node &node) { return plain(ui.name(node)).startsWith(u"Списать с Dodazu · "_s); });
        };
        if (!QTest::qWaitFor([&] { return !order().isNull(); }, appearsWithinMs))
            return {};
        const QString shownTotal = readAfter(u"label"_s, u"К оплате"_s);
        Node consent;
        const bool found = appears(
            [&](const Node &node) {
                return ui.role(node) == u"check box"_s && ui.name(node).startsWith(u"Логин получателя верный."_s);
            },
            &consent);
        if (!found || !ui.act(consent, u"Toggle"_s)
            || !QTest::qWaitFor([&] { return ui.has(consent, AtSpiClient::Checked); }, appearsWithinMs))
            return {};
        return ui.press(order()) ? shownTotal : QString();
    }

    // The next POST to path is done by the double, and its answer waits at
    // gate until the test opens it (however long the step takes).
    void holdNextAnswer(const QString &path, const QString &gate)
    {
        ServiceDouble::Answer held;
        held.path = path;
        held.method = u"POST"_s;
        held.hold = true;
        held.gate = gate;
        held.delayMs = 10 * 60 * 1000;
        held.times = 1;
        service.program(held);
    }

    // The account as the service keeps it.
    QJsonObject accountState()
    {
        DoubleClient client(service);
        return client.get(u"/v1/state"_s, customerToken.toUtf8()).object();
    }

    // "1 000 ₽" → 100000; "1 010,50 ₽" → 101050.
    static qint64 toKopecks(const QString &money)
    {
        QString digits = money;
        digits.remove(QRegularExpression(u"[^0-9,]"_s));
        const QStringList parts = digits.split(u',');
        return parts.value(0).toLongLong() * 100 + (parts.size() > 1 ? parts.value(1).leftJustified(2, u'0').toLongLong() : 0);
    }

    // Amounts are grouped with no-break spaces; the test writes plain ones.
    static QString plain(QString text)
    {
        return text.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
    }

    // The checked page tabs of the list "Разделы", when all eight sections
    // are its page tabs.
    QStringList checkedSections() const
    {
        QStringList checked;
        int tabs = 0;
        for (const Node &node : ui.showing(ui.find(u"page tab list"_s, u"Разделы"_s))) {
            if (ui.role(node) != u"page tab"_s)
                continue;
            ++tabs;
            if (ui.has(node, AtSpiClient::Checked))
                checked.append(ui.name(node));
        }
        return tabs == 8 ? checked : QStringList{u"%1 page tabs"_s.arg(tabs)};
    }

    // The radio buttons of the named group (a panel) in their order, and
    // those checked.
    QStringList choices(const QString &group, QStringList *checked) const
    {
        QStringList out;
        checked->clear();
        for (const Node &node : ui.showing(ui.find(u"panel"_s, group))) {
            if (ui.role(node) != u"radio button"_s)
                continue;
            out.append(plain(ui.name(node)));
            if (ui.has(node, AtSpiClient::Checked))
                checked->append(plain(ui.name(node)));
        }
        return out;
    }

    // What reads as a check box on show.
    QStringList checkBoxes() const
    {
        QStringList out;
        for (const Node &node : ui.showing()) {
            if (ui.role(node) == u"check box"_s)
                out.append(ui.name(node));
        }
        return out;
    }

    // The customer's acknowledgement: the button pressed until it goes. A
    // press that comes as its sheet shows (before the sheet has been seen
    // on top, in the active window, for the pause) is no answer: the
    // customer presses again.
    bool acknowledge(const QString &name)
    {
        if (!appears(u"push button"_s, name))
            return false;
        const auto gone = [&] { return ui.find(u"push button"_s, name).isNull(); };
        return QTest::qWaitFor(
            [&] {
                const Node button = ui.find(u"push button"_s, name);
                if (button.isNull())
                    return true;
                ui.press(button);
                return QTest::qWaitFor(gone, 1000);
            },
            3 * appearsWithinMs);
    }

    // Waits for an object on show with that role and name.
    bool appears(const QString &role, const QString &name, Node *found = nullptr)
    {
        Node node;
        const auto match = [&](const Node &candidate) {
            return plain(ui.name(candidate)) == name && ui.role(candidate) == role;
        };
        const bool shown = QTest::qWaitFor([&] { return !(node = ui.find(match)).isNull(); }, appearsWithinMs);
        if (!shown)
            qWarning().noquote() << "No" << role << name << "among what is on show:\n" << ui.dump();
        if (found)
            *found = node;
        return shown;
    }

    bool appears(const std::function<bool(const Node &)> &match, Node *found = nullptr)
    {
        Node node;
        const bool shown = QTest::qWaitFor([&] { return !(node = ui.find(match)).isNull(); }, appearsWithinMs);
        if (!shown)
            qWarning().noquote() << "Not among what is on show:\n" << ui.dump();
        if (found)
            *found = node;
        return shown;
    }

    // What is read right after an object: the value of a row, the status
    // under a sheet's heading.
    QString readAfter(const QString &role, const QString &name) const
    {
        const QList<Node> shown = ui.showing();
        for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
            if (ui.role(shown.at(i)) == role && ui.name(shown.at(i)) == name)
                return plain(ui.name(shown.at(i + 1)));
        }
        return {};
    }

    // How the payment sheet's four stages read, in their order.
    QStringList stages() const
    {
        const QStringList titles{u"Оплата"_s, u"Оплата подтверждена"_s, u"Зачисление в Steam"_s, u"Выполнено"_s};
        QStringList out;
        for (const Node &node : ui.showing()) {
            // The status may read "Выполнено" too; a stage says which it is.
            const QString reading = ui.description(node);
            if (ui.role(node) == u"label"_s && titles.value(out.size()) == ui.name(node) && !reading.isEmpty())
                out.append(reading);
        }
        return out;
    }

    QList<ServiceDouble::Request> sent(const QString &method, const QString &path)
    {
        QList<ServiceDouble::Request> out;
        for (const auto &request : service.requests()) {
            if (request.method == method && request.path == path)
                out.append(request);
        }
        return out;
    }

    PrivateDisplay display;
    AtSpiBus accessibilityBus;
    AtSpiWatch shows;
    ServiceDouble service;
    QTemporaryDir home;
    QProcess app;
    AtSpiClient ui;
    QElapsedTimer clock;
    bool broken = false;
    bool deferred = false;
    QString total;
    QString orderId;
    QString paymentLink;
};

static int runMainRoadTest(int argc, char **argv)
{
    runInPrivateKeyring(argc, argv);
    QCoreApplication app(argc, argv);
    MainRoadTest test;
    return QTest::qExec(&test, argc, argv);
}
WALLET_TEST_MAIN_FUNCTION(runMainRoadTest)
#include "tst_mainroad.moc"
