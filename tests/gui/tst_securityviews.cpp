// ctest: run-serial (window focus)
#include "QmlTestSupport.h"
#include "StoreRig.h"

#include "features/security/WalletAuthentication.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "platform/Motion.h"
#include "store/WalletStore.h"

#include <QAccessible>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace Qt::StringLiterals;

// The sign-in sheet, the session confirmation, the full confirmation sheet,
// the security centre with its PIN editor and deletion sheet, and the
// contacts card, in a window against the double, in Russian and Arabic.
// Screenshots go to WALLET_ARTIFACTS_DIR.
namespace {
const QByteArray kHarness = R"(
import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Wallet

Window {
    width: 1180
    height: 860
    visible: true
    color: Theme.canvas
    LayoutMirroring.enabled: WalletLocalization.isRTL
    LayoutMirroring.childrenInherit: true
    %CONTENT%
    SheetHost {}
}
)";

const QByteArray kSignIn = "SignInView { presented: true }";
const QByteArray kConfirmation = "SessionConfirmationView { anchors.fill: parent }";
const QByteArray kFull = "FullConfirmationSheet { presented: true }";
const QByteArray kCentre = R"(
Flickable {
    anchors.fill: parent
    contentHeight: column.implicitHeight + 64
    ColumnLayout {
        id: column
        x: 40; y: 32
        width: parent.width - 80
        spacing: 40
        SecurityCenterView {}
        VerificationView {}
    }
})";
} // namespace

class SecurityViewsTest : public QObject
{
    Q_OBJECT
    StoreRig rig;
    std::unique_ptr<QQmlApplicationEngine> qml;
    QQuickWindow *window = nullptr;
    QString language;
    QList<QUrl> opened;

    QQuickItem *find(const QString &name) const
    {
        QList<QQuickItem *> queue{window->contentItem()};
        while (!queue.isEmpty()) {
            QQuickItem *item = queue.takeFirst();
            if (item->objectName() == name && isShown(item))
                return item;
            queue.append(item->childItems());
        }
        return nullptr;
    }
    bool on(const QString &name) const { return find(name) != nullptr; }
    // The PIN's input is all but transparent under its cells: ask the window.
    bool pinFocused() const
    {
        return window->activeFocusItem() && window->activeFocusItem()->objectName() == u"pinInput"_s;
    }
    void open(const QByteArray &content)
    {
        qml = std::make_unique<QQmlApplicationEngine>();
        prepareEngine(*qml);
        QByteArray harness = kHarness;
        qml->loadData(harness.replace("%CONTENT%", content));
        window = qobject_cast<QQuickWindow *>(qml->rootObjects().value(0));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    // Scrolls the nearest flickable so that the item is inside the window.
    void reveal(QQuickItem *item)
    {
        for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable"))
                continue;
            QQuickItem *content = p->property("contentItem").value<QQuickItem *>();
            const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
            const qreal most = qMax(0.0, p->property("contentHeight").toReal() - p->height());
            p->setProperty("contentY", qBound(0.0, top - p->height() / 3, most));
            QTest::qWait(50);
            return;
        }
    }
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        QVERIFY2(item, qPrintable(name));
        reveal(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }
    void shot(const QString &name)
    {
        QTest::qWait(150);
        QVERIFY(!saveScreenshot(window, u"security-"_s + name + u'-' + language).isEmpty());
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }
    // start() to its end and the first refresh with the contact status.
    bool started()
    {
        if (!rig.startStore())
            return false;
        rig.drive(600);
        return true;
    }
    bool idle()
    {
        for (int i = 0; i < 200 && rig.store().busy(); ++i)
            rig.drive(50);
        return !rig.store().busy();
    }
    void languages()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(rig.open());
        WalletAuthentication::overrideWebSite(rig.service.baseUrl());
        Motion::instance().setReduceMotion(true);
        QAccessible::setActive(true);
    }
    void init()
    {
        rig.reset();
        opened.clear();
        rig.store().setAuthentication(std::make_unique<WalletAuthentication>(&rig.store(), [this](const QUrl &url) {
            opened.append(url);
            return true;
        }));
    }
    void cleanup()
    {
        qml.reset();
        window = nullptr;
        WalletLocalization::instance().select(u"ru"_s);
    }

    void signInSheet_data() { languages(); }
    void signInSheet()
    {
        QFETCH(QString, code);
        language = code;
        WalletLocalization::instance().select(code);
        rig.service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
        QVERIFY(started());
        WarningGuard guard;
        open(kSignIn);
        QTRY_VERIFY(on(u"sheet-signIn"_s));
        QVERIFY(!on(u"signInWaiting"_s));
        shot(u"signin"_s);

        click(u"signInGoogle"_s);
        QTRY_VERIFY(on(u"signInWaiting"_s));
        QCOMPARE(opened.size(), 1);
        QVERIFY(!find(u"signInGuest"_s)->isEnabled());
        QVERIFY(find(u"signInCancel"_s)->isEnabled());
        shot(u"signin-waiting"_s);
        click(u"signInOpenBrowser"_s);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[1], opened[0]);
        click(u"signInCancel"_s);
        QVERIFY(idle());
        QTRY_VERIFY(on(u"signInError"_s));
        QCOMPARE(find(u"signInError"_s)->property("text").toString(),
                 L("Вход не завершён. Окно браузера закрыто или вход отменён."));
        QVERIFY(!on(u"signInWaiting"_s));

        // The code form: "Получить код" sends the address typed.
        QQuickItem *target = find(u"verificationTarget"_s);
        QVERIFY(target);
        QQuickItem *input = target->property("input").value<QQuickItem *>();
        input->forceActiveFocus();
        type(u"anna@example.com"_s);
        click(u"verificationSend"_s);
        QVERIFY(idle());
        QTRY_VERIFY(on(u"verificationCode"_s));
        QVERIFY(!find(u"verificationConfirm"_s)->isEnabled());
        shot(u"signin-code"_s);
        // The form's texts follow a change of language at once.
        WalletLocalization::instance().select(u"de"_s);
        QTRY_COMPARE(find(u"verificationTarget"_s)->property("title").toString(), L("Почта"));
        QVERIFY(L("Почта") != u"Почта"_s);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }

    void sessionConfirmation_data() { languages(); }
    void sessionConfirmation()
    {
        QFETCH(QString, code);
        language = code;
        WalletLocalization::instance().select(code);
        rig.signedInAccount(QJsonObject{{u"pin"_s, u"1234"_s}});
        QVERIFY(started());
        WarningGuard guard;
        open(kConfirmation);
        QTRY_VERIFY(on(u"pinGate"_s));
        shot(u"gate"_s);
        QTRY_VERIFY(pinFocused());
        type(u"0000"_s);
        QVERIFY(idle());
        QTRY_VERIFY(on(u"pinAttempts"_s));
        QCOMPARE(find(u"pinAttempts"_s)->property("text").toString(), L("Неверный код. Осталось попыток: {0}", WalletFormat::count(4)));
        shot(u"gate-wrong"_s);
        for (int attempt = 0; attempt < 4; ++attempt) {
            QTRY_VERIFY(pinFocused());
            type(u"9999"_s);
            QVERIFY(idle());
        }
        QTRY_VERIFY(on(u"pinExhausted"_s));
        QTRY_VERIFY(on(u"verificationTarget"_s));
        QVERIFY(!find(u"verificationTarget"_s)->isEnabled());
        shot(u"exhausted"_s);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }

    void fullConfirmation_data() { languages(); }
    void fullConfirmation()
    {
        QFETCH(QString, code);
        language = code;
        WalletLocalization::instance().select(code);
        rig.signedInAccount(QJsonObject{{u"pin"_s, u"1234"_s}});
        rig.confirmRun(true);
        QVERIFY(started());
        WarningGuard guard;
        open(kFull);
        QTRY_VERIFY(on(u"sheet-reauth"_s));
        QVERIFY(on(u"verificationTarget"_s));
        shot(u"reauth"_s);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }

    void securityCentre_data() { languages(); }
    void securityCentre()
    {
        QFETCH(QString, code);
        language = code;
        WalletLocalization::instance().select(code);
        rig.signedInAccount(QJsonObject{{u"pin"_s, u"1234"_s}});
        rig.confirmRun(false);
        rig.service.control("POST", u"/__double/sessions"_s, QJsonObject{{u"account"_s, u"u1"_s}, {u"count"_s, 10}});
        QVERIFY(started());
        WarningGuard guard;
        open(kCentre);
        QTRY_VERIFY(on(u"sessionsCounter"_s));
        QCOMPARE(find(u"sessionsCounter"_s)->property("text").toString(), u"1 / 2"_s);
        QVERIFY(on(u"pinBlock"_s));
        QVERIFY(on(u"everyOpen"_s));
        shot(u"centre"_s);

        click(u"pinChange"_s);
        QTRY_VERIFY(on(u"pinEditor"_s));
        QTest::qWait(300);
        shot(u"pin-editor"_s);
        click(u"pinEditorSubmit"_s);
        QTRY_VERIFY(on(u"pinEditorMessage"_s));
        QCOMPARE(find(u"pinEditorMessage"_s)->property("text").toString(), L("Код должен состоять из 4 цифр."));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!on(u"pinEditor"_s));

        click(u"deleteAccount"_s);
        QTRY_VERIFY(on(u"deletionSheet"_s));
        QVERIFY(!find(u"deletionConfirm"_s)->isEnabled());
        QQuickItem *field = find(u"deletionField"_s)->property("input").value<QQuickItem *>();
        field->forceActiveFocus();
        type(u"DELETE"_s);
        QTRY_VERIFY(find(u"deletionConfirm"_s)->isEnabled());
        QTest::qWait(300);
        shot(u"deletion"_s);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }
};

QTEST_MAIN(SecurityViewsTest)
#include "tst_securityviews.moc"
