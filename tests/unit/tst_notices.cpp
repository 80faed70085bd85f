#include "FakeClock.h"
#include "StoreWriter.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "localization/L.h"
#include "localization/WalletStrings.h"
#include "store/WalletStore.h"
#include "ui/kit/NoticePresenter.h"

#include <QSignalSpy>
#include <QTest>

namespace {
WalletConfirmation question(const QString &title, bool destructive, int *runs)
{
    return WalletConfirmation::make(title, QStringLiteral("Сообщение"), QStringLiteral("Удалить"), destructive,
                                    [runs] { ++*runs; });
}
} // namespace

using namespace Qt::StringLiterals;

// The store's error, question and toast as the notice layer shows them, and
// the answers and timers behind them.
class NoticesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        setInterfaceLanguage(QStringLiteral("ru"));
    }

    // One notice at a time: the error, else the question, else the toast.
    void priority()
    {
        WalletStore store;
        NoticePresenter presenter;
        QCOMPARE(presenter.kind(), NoticePresenter::None);
        QVERIFY(!presenter.shown());

        store.setToast(QStringLiteral("Логин сохранён"));
        QCOMPARE(presenter.kind(), NoticePresenter::Toast);
        QVERIFY(!presenter.blocking());
        QVERIFY(!store.noticeBlocking());

        int runs = 0;
        store.setConfirmation(question(QStringLiteral("Удалить логин?"), true, &runs));
        QCOMPARE(presenter.kind(), NoticePresenter::Confirmation);
        QCOMPARE(presenter.symbol(), QStringLiteral("trash"));
        QCOMPARE(presenter.title(), QStringLiteral("Удалить логин?"));
        QVERIFY(store.noticeBlocking());

        store.setError(QStringLiteral("Не удалось"));
        QCOMPARE(presenter.kind(), NoticePresenter::Error);
        QCOMPARE(presenter.title(), QStringLiteral("Обратите внимание"));
        QCOMPARE(presenter.symbol(), QStringLiteral("exclamationmark.circle"));
        QCOMPARE(presenter.actionTitle(), QStringLiteral("Понятно"));

        presenter.closeNotice(); // the error goes first, the question waits
        QCOMPARE(store.error(), QString());
        QCOMPARE(presenter.kind(), NoticePresenter::Confirmation);
        presenter.closeNotice(); // then the question is cancelled, unanswered
        QVERIFY(!store.hasConfirmation());
        QCOMPARE(runs, 0);
        QCOMPARE(presenter.kind(), NoticePresenter::Toast);
    }

    void questionSymbolAndTexts()
    {
        WalletStore store;
        NoticePresenter presenter;
        int runs = 0;
        store.setConfirmation(question(QStringLiteral("Выйти?"), false, &runs));
        QCOMPARE(presenter.symbol(), QStringLiteral("questionmark.circle"));
        QCOMPARE(presenter.actionTitle(), QStringLiteral("Удалить"));
        QCOMPARE(presenter.message(), QStringLiteral("Сообщение"));
        QVERIFY(!presenter.destructive());
    }

    // Titles and buttons are looked up; a Russian service text without a
    // translation becomes the general failure text in another language.
    void followsTheInterfaceLanguage()
    {
        WalletStore store;
        NoticePresenter presenter;
        store.setError(QStringLiteral("Сервис вернул что-то своё"));
        QCOMPARE(presenter.message(), QStringLiteral("Сервис вернул что-то своё"));
        setInterfaceLanguage(QStringLiteral("en"));
        store.setError(QStringLiteral("Сервис вернул что-то своё"));
        QCOMPARE(presenter.title(), QStringLiteral("Please note"));
        QCOMPARE(presenter.actionTitle(), QStringLiteral("Got it"));
        QCOMPARE(presenter.message(), L("Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку."));
        QVERIFY(!presenter.message().isEmpty());
        QVERIFY(!WalletStrings::hasCyrillic(presenter.message()));
        QCOMPARE(store.error(), QStringLiteral("Сервис вернул что-то своё")); // the store keeps the source text
        setInterfaceLanguage(QStringLiteral("ru"));
    }

    // A text of paragraphs (a fixed text, the service's own words, what
    // happens next) is translated paragraph by paragraph; a later paragraph
    // with no translation is left out rather than shown as the general
    // failure text. In a language written in Cyrillic too.
    void paragraphsAreTranslatedApart_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("ownWordsShown");
        QTest::newRow("ru") << u"ru"_s << true;
        QTest::newRow("en") << u"en"_s << false;
        QTest::newRow("uk") << u"uk"_s << false;
    }
    void paragraphsAreTranslatedApart()
    {
        QFETCH(QString, language);
        QFETCH(bool, ownWordsShown);
        const QString first = u"Ответ о заказе не дошёл — проверяем его. Не оплачивайте повторно: если заказ создан, он появится в истории операций."_s;
        const QString own = u"Шлюз не пропустил запрос."_s;
        const QString next = u"Мы сами спросим о заказе ещё раз и сообщим, чем всё закончилось. Второй раз деньги не спишутся."_s;
        WalletStore store;
        NoticePresenter presenter;
        setInterfaceLanguage(language);
        store.setError(first + u"\n\n"_s + own + u"\n\n"_s + next);
        QStringList shown{L(first)};
        if (ownWordsShown)
            shown.append(own);
        shown.append(L(next));
        QCOMPARE(presenter.message(), shown.join(u"\n\n"_s));
        QVERIFY(L(first) != first || language == u"ru"_s);
        setInterfaceLanguage(u"ru"_s);
    }

    // A paragraph made in the interface language already (the name and
    // amount of a purchase) is shown as it is, a product's Russian name too,
    // and the mark that says so is not shown.
    void aParagraphMadeInTheLanguageIsShownAsItIs()
    {
        const QString first = u"Ответ о заказе не дошёл — проверяем его. Не оплачивайте повторно: если заказ создан, он появится в истории операций."_s;
        const QString next = u"Мы сами спросим о заказе ещё раз и сообщим, чем всё закончилось. Второй раз деньги не спишутся."_s;
        const QString name = u"«Подарок · 2 копии» from the catalogue · 500 ₽"_s;
        WalletStore store;
        NoticePresenter presenter;
        setInterfaceLanguage(u"en"_s);
        store.setError(first + u"\n\n"_s + WalletStrings::madeInLanguage(name) + u"\n\n"_s + next);
        QCOMPARE(presenter.message(), QStringList({L(first), name, L(next)}).join(u"\n\n"_s));
        store.setError(WalletStrings::madeInLanguage(name));
        QCOMPARE(presenter.message(), name);
        setInterfaceLanguage(u"ru"_s);
    }

    // "Понятно" clears only the error the card showed; a newer one stays.
    void acknowledgeKeepsANewerError()
    {
        WalletStore store;
        NoticePresenter presenter;
        store.setError(QStringLiteral("Первая"));
        const QString shown = presenter.shownError();
        store.setError(QStringLiteral("Вторая"));
        presenter.acknowledgeError(shown);
        QCOMPARE(store.error(), QStringLiteral("Вторая"));
        presenter.acknowledgeError(presenter.shownError());
        QCOMPARE(store.error(), QString());
    }

    void answers()
    {
        WalletStore store;
        NoticePresenter presenter;
        int runs = 0;
        bool pendingDuringAction = true;
        WalletConfirmation c = WalletConfirmation::make(QStringLiteral("Т"), QStringLiteral("С"),
                                                        QStringLiteral("Да"), false, [&] {
                                                            ++runs;
                                                            pendingDuringAction = store.hasConfirmation();
                                                        });
        const QUuid id = c.id;
        store.setConfirmation(c);

        // Not while an error shows; not for another question's id.
        store.setError(QStringLiteral("Ошибка"));
        store.confirmNotice(id);
        QCOMPARE(runs, 0);
        QVERIFY(store.hasConfirmation());
        store.setError(QString());
        store.confirmNotice(QUuid::createUuid());
        store.cancelConfirmation(QUuid::createUuid());
        QCOMPARE(runs, 0);
        QVERIFY(store.hasConfirmation());

        presenter.confirm();
        QCOMPARE(runs, 1);
        QVERIFY(!pendingDuringAction); // cleared before the action runs
        QVERIFY(!store.hasConfirmation());
        store.confirmNotice(id); // answered once only
        QCOMPARE(runs, 1);
    }

    // A question that goes without its action is answered "no" once, so
    // that whoever waits for it goes on; one that cannot be asked (the
    // session waits for confirmation) at once.
    void aQuestionThatGoesUnansweredIsDeclined_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("actions");
        QTest::addColumn<int>("declines");
        QTest::addColumn<bool>("held");
        QTest::newRow("confirmed") << u"confirm"_s << 1 << 0 << false;
        QTest::newRow("dismissed") << u"dismiss"_s << 0 << 1 << false;
        QTest::newRow("another question in its place") << u"replace"_s << 0 << 1 << true;
        QTest::newRow("dropped") << u"drop"_s << 0 << 1 << false;
        QTest::newRow("put up again") << u"again"_s << 0 << 0 << true;
        QTest::newRow("asked while the session waits for confirmation") << u"locked"_s << 0 << 1 << false;
    }

    void aQuestionThatGoesUnansweredIsDeclined()
    {
        QFETCH(QString, how);
        QFETCH(int, actions);
        QFETCH(int, declines);
        QFETCH(bool, held);
        WalletStore store;
        int runs = 0;
        int declined = 0;
        WalletConfirmation asked = question(u"Удалить?"_s, true, &runs);
        asked.declined = [&declined] { ++declined; };
        if (how == u"locked"_s) {
            StoreWriter writer(store);
            WalletUser anna;
            anna.id = u"u1"_s;
            writer.setUser(anna);
            writer.setAppLocked(true);
            QVERIFY(store.needsRunConfirmation());
        }
        store.setConfirmation(asked);
        if (how == u"confirm"_s)
            store.confirmNotice(asked.id);
        else if (how == u"dismiss"_s)
            store.cancelConfirmation(asked.id);
        else if (how == u"replace"_s)
            store.setConfirmation(question(u"Другой?"_s, false, &runs));
        else if (how == u"drop"_s)
            store.setConfirmation(std::nullopt);
        else if (how == u"again"_s)
            store.setConfirmation(asked);
        QCOMPARE(runs, actions);
        QCOMPARE(declined, declines);
        QCOMPARE(store.hasConfirmation(), held);
        // Answered once only, whatever comes after.
        store.setConfirmation(std::nullopt);
        store.confirmNotice(asked.id);
        QCOMPARE(runs, actions);
        QCOMPARE(declined, how == u"again"_s ? 1 : declines);
    }

    void toastClearsAfterFourSeconds()
    {
        FakeClock clock;
        WalletStore store;
        NoticePresenter presenter;
        store.setToast(QStringLiteral("Готово"));
        QVERIFY(presenter.toastTimerRunning());
        clock.advance(3999);
        QCOMPARE(store.toast(), QStringLiteral("Готово"));
        clock.advance(1);
        QCOMPARE(store.toast(), QString());
        QVERIFY(!presenter.shown());
    }

    void sameToastKeepsItsTimer()
    {
        FakeClock clock;
        WalletStore store;
        NoticePresenter presenter;
        store.setToast(QStringLiteral("Готово"));
        clock.advance(3000);
        store.setToast(QStringLiteral("Готово")); // assigned again: no restart
        clock.advance(1000);
        QCOMPARE(store.toast(), QString());
    }

    void newToastGetsAFullTimer()
    {
        FakeClock clock;
        WalletStore store;
        NoticePresenter presenter;
        store.setToast(QStringLiteral("Первый"));
        clock.advance(3000);
        store.setToast(QStringLiteral("Второй"));
        clock.advance(1500); // the first timer's time has passed: it clears nothing
        QCOMPARE(store.toast(), QStringLiteral("Второй"));
        clock.advance(2500);
        QCOMPARE(store.toast(), QString());
    }

    // An error stops the toast's timer; once it is gone the toast gets a
    // fresh 4 s.
    void blockingNoticeStopsTheToastTimer()
    {
        FakeClock clock;
        WalletStore store;
        NoticePresenter presenter;
        store.setToast(QStringLiteral("Готово"));
        clock.advance(3000);
        store.setError(QStringLiteral("Ошибка"));
        QVERIFY(!presenter.toastTimerRunning());
        clock.advance(10000);
        QCOMPARE(store.toast(), QStringLiteral("Готово"));
        store.setError(QString());
        QVERIFY(presenter.toastTimerRunning());
        clock.advance(3999);
        QCOMPARE(store.toast(), QStringLiteral("Готово"));
        clock.advance(1);
        QCOMPARE(store.toast(), QString());
    }

    void hiddenWindowShowsNothing()
    {
        FakeClock clock;
        WalletStore store;
        NoticePresenter presenter;
        store.setToast(QStringLiteral("Готово"));
        clock.advance(2000);
        presenter.setWindowVisible(false);
        QVERIFY(!presenter.shown());
        clock.advance(10000);
        QCOMPARE(store.toast(), QStringLiteral("Готово")); // still in the store
        presenter.setWindowVisible(true);
        QCOMPARE(presenter.kind(), NoticePresenter::Toast);
        clock.advance(4000);
        QCOMPARE(store.toast(), QString());
    }

    void messageArea_data()
    {
        QTest::addColumn<qreal>("measured");
        QTest::addColumn<qreal>("height");
        QTest::newRow("not measured") << -1.0 << 64.0;
        QTest::newRow("one line") << 22.0 << 28.0;
        QTest::newRow("fits") << 120.0 << 120.0;
        QTest::newRow("long, scrolls") << 900.0 << 210.0;
    }
    void messageArea()
    {
        QFETCH(qreal, measured);
        QFETCH(qreal, height);
        QCOMPARE(NoticePresenter::messageViewportHeight(measured), height);
    }

    // Every assignment notifies; the blocking flag only when it flips.
    void storeNotifies()
    {
        WalletStore store;
        QSignalSpy toast(&store, &WalletStore::toastChanged);
        QSignalSpy blocking(&store, &WalletStore::noticeBlockingChanged);
        store.setToast(QStringLiteral("А"));
        store.setToast(QStringLiteral("А"));
        QCOMPARE(toast.count(), 2);
        store.setError(QStringLiteral("Ошибка"));
        store.setError(QStringLiteral("Другая"));
        QCOMPARE(blocking.count(), 1);
        store.setError(QString());
        QCOMPARE(blocking.count(), 2);
        store.setError(QStringLiteral("")); // empty is no error
        QVERIFY(!store.noticeBlocking());
    }
};

WALLET_TEST_GUILESS_MAIN(NoticesTest)
#include "tst_notices.moc"
