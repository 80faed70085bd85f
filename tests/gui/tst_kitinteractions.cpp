// ctest: run-serial
#include "TestEnvironment.h"
#include "TestMain.h"
#include "WindowFixture.h"

#include "platform/AppEvents.h"
#include "platform/Motion.h"
#include "store/WalletStore.h"
#include "ui/kit/WalletSheets.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// The kit's interactions in a real window: sheets and their three ways to
// close (also nested and under notices), the notice layer taking or letting
// through the mouse and the keyboard, the pickers and the corner cards.
class KitInteractionsTest : public QObject
{
    Q_OBJECT

    WalletStore *m_store = nullptr;
    WindowFixture m_ui;

    QQuickItem *root() const { return qobject_cast<QQuickItem *>(m_ui.rootObject()); }
    QQuickItem *item(const char *name) const
    {
        QQuickItem *found = m_ui.find(QString::fromLatin1(name));
        if (!found)
            qWarning("no item %s", name);
        return found;
    }
    // An item of the top-most sheet (pickers keep closed sheets of their own
    // elsewhere in the scene).
    QQuickItem *inTop(const char *name) const
    {
        // Breadth first: the sheet's own items before those of sheets nested in it.
        QQuickItem *found = m_ui.find(QString::fromLatin1(name), WalletSheets::instance().top());
        if (!found)
            qWarning("no item %s in the top sheet", name);
        return found;
    }
    QObject *sheet(const char *name) const { return root()->findChild<QObject *>(QString::fromLatin1(name)); }
    bool presented(const char *name) const { return sheet(name)->property("presented").toBool(); }
    QPoint centre(QQuickItem *i) const { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); }
    QQuickItem *reveal(QQuickItem *i) { return m_ui.reveal(i); }
    void click(QQuickItem *i) { click(centre(i)); }
    void click(QPoint p)
    {
        m_ui.clickAt(p);
        QTest::qWait(20);
    }
    void type(const QString &text)
    {
        m_ui.type(text);
        QTest::qWait(20);
    }
    void key(Qt::Key k)
    {
        QTest::keyClick(m_ui.window(), k);
        QTest::qWait(20);
    }
    QRectF sceneRect(QQuickItem *i) const { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }
    QQuickItem *card(const char *sheetName) const
    {
        return qvariant_cast<QQuickItem *>(sheet(sheetName)->property("card"));
    }
    void openDeposit()
    {
        click(reveal(item("openDeposit")));
        QVERIFY(presented("depositSheet"));
    }
    void shot(const QString &name) { m_ui.shot(name); }

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        setInterfaceLanguage(QStringLiteral("ru"));
    }

    void init()
    {
        Motion::instance().setReduceMotion(true);
        m_ui.watch();
        m_store = new WalletStore;
        QVERIFY(m_ui.loadItem(QUrl(QStringLiteral("qrc:/qt/qml/Wallet/ui/kit/KitGallery.qml")), QSize(1440, 900)));
        QVERIFY(m_ui.activate());
    }
    void cleanup()
    {
        m_ui.close();
        delete m_store;
        m_store = nullptr;
        Motion::instance().setReduceMotion(false);
    }

    void sheetClosesThreeWays()
    {
        openDeposit();
        QCOMPARE(WalletSheets::instance().depth(), 1);
        shot(QStringLiteral("kit-sheet"));
        key(Qt::Key_Escape);
        QVERIFY(!presented("depositSheet"));
        QCOMPARE(WalletSheets::instance().depth(), 0);

        openDeposit();
        click(inTop("sheetCloseButton"));
        QVERIFY(!presented("depositSheet"));

        openDeposit();
        click(QPoint(20, 20)); // the window behind the sheet
        QVERIFY(!presented("depositSheet"));
        // The click was taken by the sheet: nothing behind it reacted.
        QCOMPARE(root()->property("method").toString(), QStringLiteral("card"));
    }

    // An open sheet keeps the keyboard: it has the focus, Tab and Shift+Tab
    // go round its own controls, never to the page under its veil.
    void sheetKeepsTheKeyboard()
    {
        openDeposit();
        QQuickItem *sheetCard = card("depositSheet");
        QTRY_VERIFY(sheetCard->hasActiveFocus());
        for (const Qt::Key direction : {Qt::Key_Tab, Qt::Key_Backtab}) {
            for (int press = 0; press < 12; ++press) {
                key(direction);
                QQuickItem *focused = m_ui.window()->activeFocusItem();
                QVERIFY(focused);
                QVERIFY2(sheetCard->isAncestorOf(focused), qPrintable(focused->objectName()));
            }
        }
    }

    void clickInsideKeepsTheSheet()
    {
        openDeposit();
        const QRectF r = sceneRect(card("depositSheet"));
        click(QPoint(int(r.left()) + 6, int(r.bottom()) - 6)); // empty space of the sheet
        click(inTop("sheetAmountField"));
        QVERIFY(presented("depositSheet"));
        QTest::mouseClick(m_ui.window(), Qt::RightButton, {}, QPoint(20, 20));
        QVERIFY(presented("depositSheet"));
    }

    void notClosableMeansNoWayOut()
    {
        openDeposit();
        QObject *deposit = sheet("depositSheet");
        deposit->setProperty("closable", false);
        QVERIFY(!inTop("sheetCloseButton")->isVisible());
        key(Qt::Key_Escape);
        click(QPoint(20, 20));
        QVERIFY(presented("depositSheet"));
        deposit->setProperty("closable", true); // the action ended
        QVERIFY(inTop("sheetCloseButton")->isVisible());
        key(Qt::Key_Escape);
        QVERIFY(!presented("depositSheet"));
    }

    void nestedSheets()
    {
        openDeposit();
        click(inTop("sheetCurrencyPicker"));
        QCOMPARE(WalletSheets::instance().depth(), 2);
        QQuickItem *choiceCard = WalletSheets::instance().top();
        QVERIFY(choiceCard);
        shot(QStringLiteral("kit-sheet-nested"));

        // On the main window: the picker's parent is the deposit sheet, and
        // the deposit sheet has a sheet on top: neither closes.
        click(QPoint(20, 20));
        QCOMPARE(WalletSheets::instance().depth(), 2);
        // On the deposit sheet beside the picker's sheet: the picker closes.
        const QRectF deposit = sceneRect(card("depositSheet"));
        click(QPoint(int(deposit.left()) + 6, int(deposit.top()) + 6));
        QCOMPARE(WalletSheets::instance().depth(), 1);
        QVERIFY(presented("depositSheet"));

        // Esc closes only the top one.
        click(inTop("sheetCurrencyPicker"));
        key(Qt::Key_Escape);
        QCOMPARE(WalletSheets::instance().depth(), 1);
        QVERIFY(presented("depositSheet"));
    }

    void choosingFromTheSearchableList()
    {
        openDeposit();
        click(inTop("sheetCurrencyPicker"));
        QQuickItem *list = inTop("choiceList");
        QTRY_COMPARE(list->property("count").toInt(), 11);
        QTRY_COMPARE(list->height(), 300.0);
        click(inTop("choiceSearch"));
        type(QStringLiteral("us"));
        QTRY_COMPARE(list->property("count").toInt(), 1);
        QTRY_COMPARE(list->height(), 80.0);
        shot(QStringLiteral("kit-choice-search"));
        click(inTop("choice_USD"));
        QCOMPARE(root()->property("currency").toString(), QStringLiteral("USD"));
        QCOMPARE(WalletSheets::instance().depth(), 1);

        // Reopened: the search starts empty; Cancel leaves the choice.
        click(inTop("sheetCurrencyPicker"));
        QTRY_COMPARE(inTop("choiceList")->property("count").toInt(), 11);
        click(inTop("choiceCancel"));
        QCOMPARE(root()->property("currency").toString(), QStringLiteral("USD"));
        QCOMPARE(WalletSheets::instance().depth(), 1);
    }

    void lockClosesEverySheet()
    {
        openDeposit();
        click(inTop("sheetCurrencyPicker"));
        sheet("depositSheet")->setProperty("closable", false);
        AppEvents::instance().postAppLocked();
        QCOMPARE(WalletSheets::instance().depth(), 0);
        QVERIFY(!presented("depositSheet"));
        QCOMPARE(root()->property("currency").toString(), QStringLiteral("RUB"));
    }

    // An error over a sheet takes the mouse and the keyboard: the sheet stays
    // put; a click beside the card (on the sheet) closes the error.
    void errorBlocksTheSheet()
    {
        openDeposit();
        click(inTop("sheetAmountField"));
        m_store->setError(QStringLiteral("Не удалось связаться с Dodazu. Проверьте интернет и попробуйте снова."));
        QQuickItem *noticeCard = item("noticeCard");
        QTRY_VERIFY(noticeCard && noticeCard->isVisible());
        const QRectF sheetRect = sceneRect(card("depositSheet"));
        QVERIFY(sheetRect.contains(sceneRect(noticeCard)));
        shot(QStringLiteral("kit-notice-error"));

        type(QStringLiteral("77")); // the keyboard belongs to the card
        QCOMPARE(root()->property("amount").toString(), QStringLiteral("1 500"));
        key(Qt::Key_Escape);
        QCOMPARE(m_store->error(), QString()); // Esc acknowledges the error...
        QVERIFY(presented("depositSheet"));    // ...and leaves the sheet alone

        m_store->setError(QStringLiteral("Ошибка"));
        click(QPoint(20, 20)); // outside the sheet: nothing
        QCOMPARE(m_store->error(), QStringLiteral("Ошибка"));
        QVERIFY(presented("depositSheet"));
        click(QPoint(int(sheetRect.left()) + 8, int(sheetRect.top()) + 8)); // beside the card
        QCOMPARE(m_store->error(), QString());
        QVERIFY(presented("depositSheet"));

        m_store->setError(QStringLiteral("Ошибка"));
        QTRY_VERIFY(item("noticeAction"));
        key(Qt::Key_Return);
        QCOMPARE(m_store->error(), QString());
        // The keyboard is back where it was.
        type(QStringLiteral("0"));
        QCOMPARE(root()->property("amount").toString(), QStringLiteral("1 5000"));
    }

    void questionAnswers()
    {
        int runs = 0;
        auto ask = [&] {
            m_store->setConfirmation(WalletConfirmation::make(QStringLiteral("Удалить логин?"),
                                                              QStringLiteral("Логин исчезнет из списка."),
                                                              QStringLiteral("Удалить"), true, [&] { ++runs; }));
        };
        ask();
        QTRY_VERIFY(item("noticeCard") && item("noticeCard")->isVisible());
        shot(QStringLiteral("kit-notice-question"));
        key(Qt::Key_Return); // Return does not confirm
        QVERIFY(m_store->hasConfirmation());
        key(Qt::Key_Escape);
        QVERIFY(!m_store->hasConfirmation());
        QCOMPARE(runs, 0);

        ask();
        QTRY_VERIFY(item("noticeAction") && item("noticeAction")->isVisible());
        click(item("noticeAction"));
        QCOMPARE(runs, 1);
        QVERIFY(!m_store->hasConfirmation());

        // With the keyboard alone: Tab goes round the card's buttons and
        // reaches nothing under it; Space answers with the focused one.
        ask();
        QTRY_VERIFY(item("noticeAction") && item("noticeAction")->isVisible());
        QStringList met;
        for (int press = 0; press < 3; ++press) {
            key(Qt::Key_Tab);
            met.append(m_ui.window()->activeFocusItem() ? m_ui.window()->activeFocusItem()->objectName() : QString());
        }
        QCOMPARE(met, (QStringList{QStringLiteral("noticeCancel"), QStringLiteral("noticeAction"),
                                   QStringLiteral("noticeCancel")}));
        key(Qt::Key_Tab);
        key(Qt::Key_Space);
        QCOMPARE(runs, 2);
        QVERIFY(!m_store->hasConfirmation());

        ask();
        QTRY_VERIFY(item("noticeCancel") && item("noticeCancel")->isVisible());
        click(item("noticeCancel"));
        QVERIFY(!m_store->hasConfirmation());
        ask();
        QTRY_VERIFY(item("noticeCloseButton") && item("noticeCloseButton")->isVisible());
        click(item("noticeCloseButton"));
        QVERIFY(!m_store->hasConfirmation());
        QCOMPARE(runs, 2);
    }

    // A toast alone lets clicks through: the click outside the sheet closes
    // the sheet, and a click on a page control reaches it.
    void toastLetsClicksThrough()
    {
        m_store->setToast(QStringLiteral("Логин сохранён"));
        QTRY_VERIFY(item("noticeToast") && item("noticeToast")->isVisible());
        shot(QStringLiteral("kit-notice-toast"));
        click(reveal(m_ui.find(QStringLiteral("paymentChoice_stripe"), item("paymentPicker"))));
        QCOMPARE(root()->property("method").toString(), QStringLiteral("stripe"));
        openDeposit();
        click(QPoint(20, 20));
        QVERIFY(!presented("depositSheet"));
        QCOMPARE(m_store->toast(), QStringLiteral("Логин сохранён"));
    }

    void moneySheetStopsAt680()
    {
        openDeposit();
        click(inTop("openPaymentSheet"));
        QCOMPARE(WalletSheets::instance().depth(), 2);
        QQuickItem *payment = card("paymentSheet");
        QCOMPARE(payment->height(), 680.0);
        shot(QStringLiteral("kit-sheet-money"));
    }

    void cornerCards()
    {
        QSignalSpy opened(m_store, &WalletStore::cornerNoticeOpened);
        click(reveal(item("showCorner")));
        QCOMPARE(m_store->cornerNoticeCount(), 3);
        QTRY_VERIFY(item("cornerNotice_n-1"));
        QTest::qWait(300); // the cards fade in even with reduced motion
        shot(QStringLiteral("kit-corner-notices"));
        QQuickItem *close = item("cornerNotice_n-1")->findChild<QQuickItem *>(QStringLiteral("cornerNoticeClose"));
        click(close);
        QCOMPARE(m_store->cornerNoticeCount(), 2);
        QQuickItem *open = item("cornerNotice_release-1.4.0")->findChild<QQuickItem *>(QStringLiteral("cornerNoticeOpen"));
        click(open);
        QCOMPARE(m_store->cornerNoticeCount(), 1);
        QCOMPARE(opened.count(), 1);
    }

    // The pointer over a button: it brightens and grows; over a disabled
    // one: nothing.
    void hoverResponse()
    {
        QQuickItem *button = item("primaryRest");
        Motion::instance().setReduceMotion(false);
        QTest::mouseMove(m_ui.window(), centre(button));
        QTRY_VERIFY(button->property("hovered").toBool());
        QTRY_COMPARE(button->property("glow").toDouble(), 0.055);
        shot(QStringLiteral("kit-button-hover"));
        QQuickItem *disabled = item("primaryDisabled");
        QTest::mouseMove(m_ui.window(), centre(disabled));
        QTRY_COMPARE(button->property("glow").toDouble(), 0.0);
        QCOMPARE(disabled->property("glow").toDouble(), 0.0);
        QTest::mouseMove(m_ui.window(), QPoint(5, 5));
    }
};

WALLET_TEST_MAIN(KitInteractionsTest)
#include "tst_kitinteractions.moc"
