// ctest: run-serial (window focus)
#include "StoreRig.h"
#include "TestMain.h"
#include "WindowFixture.h"

#include "features/security/WalletAuthentication.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "platform/Motion.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"

#include <QAccessible>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The sign-in sheet, the session confirmation, the full confirmation sheet,
// the security centre with its PIN editor and deletion sheet, and the
// contacts card, in a window against the double, in Russian and Arabic.
// Screenshots go to WALLET_ARTIFACTS_DIR.
namespace {
// The %CONTENT% line is a placeholder that open() swaps for one of the QML fragments below.
// Mirroring follows the localization and is inherited by child items, so the Arabic rows are laid
// out right to left without the fragments asking for it.
const QByteArray kSecurityViewsHarness = R"(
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
// The margins are part of the sums: the column starts 32 down and the content is 64 taller than
// it, which leaves 32 below; the width less 80 leaves 40 on either side of the 40 offset.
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

// Each test goes through the same order: speak(), the accounts and answers of the double,
// started(), then open(). The language must come after init(), whose reset forgets the stored one,
// and the account must be there before the store starts and reads it.
class SecurityViewsTest : public QObject
{
    Q_OBJECT
    StoreRig rig;
    WindowFixture ui;
    // The row's language code, kept by speak() so that shot() can tell the Russian and Arabic
    // pictures apart.
    QString language;
    // The addresses the sign-in asked to open in a browser, in order. init() empties the list for
    // each row.
    QList<QUrl> opened;

    // Only an item on show counts.
    QQuickItem *find(const QString &name) const { return ui.shown(name) ? ui.find(name) : nullptr; }
    bool on(const QString &name) const { return ui.shown(name); }
    // The PIN's input is all but transparent under its cells: ask the window.
    bool pinFocused() const
    {
        // The window has no focus item at times, so null is an ordinary answer here and counts as
        // not focused.
        QQuickItem *focus = ui.window()->activeFocusItem();
        return focus && focus->objectName() == u"pinInput"_s;
    }
    // Loads the fragment in the harness and activates the window, since the tests type into it and
    // key events need the focus.
    bool open(const QByteArray &content)
    {
        // replace() edits the array in place, so it works on a copy and leaves the constant whole
        // for the next test.
        QByteArray harness = kSecurityViewsHarness;
        return ui.loadData(harness.replace("%CONTENT%", content)) && ui.activate();
    }
    // The centre and the sheets scroll: the item is scrolled into view first.
    bool click(const QString &name) { return ui.click(ui.reveal(name)); }
    // Waits for the picture to be still and for a frame before saving, so no half-played change is
    // captured. The name is built from its parts: "gate" in the Arabic row becomes
    // "security-gate-ar".
    bool shot(const QString &name)
    {
        return ui.waitForStill() && ui.waitForFrame() && ui.shot(u"security-"_s + name + u'-' + language);
    }
    // start() to its end and the first refresh with the contact status.
    bool started()
    {
        if (!rig.startStore())
            return false;
        rig.drive(600);
        return true;
    }
    bool idle() { return rig.driveWhileBusy(); }
    // The rig's reset forgets the stored language, which the texts follow,
    // while the localization still holds the one chosen last: store it again.
    void speak(const QString &code)
    {
        language = code;
        UserDefaults::standard().setValue(u"wallet.language"_s, code);
        WalletLocalization::instance().select(code);
    }
    // The rows shared by every _data() slot: each test runs once for "ru" and once for "ar".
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
        // Points the sign-in's web site at the double, whose address is asked for only once the
        // rig is open.
        WalletAuthentication::overrideWebSite(rig.service.baseUrl());
        Motion::instance().setReduceMotion(true);
        // Turned on by hand, as no assistive tool is running; serviceOutOfReach() reads a button's
        // role and name through this interface.
        QAccessible::setActive(true);
    }
    void init()
    {
        rig.reset();
        opened.clear();
        // The opener only records the address and reports success, so no real browser starts. It
        // is installed after the reset, on the store the test will use.
        rig.store().setAuthentication(std::make_unique<WalletAuthentication>(&rig.store(), [this](const QUrl &url) {
            opened.append(url);
            return true;
        }));
    }
    void cleanup()
    {
        ui.close();
        // Puts Russian back whatever the test chose last, which for signInSheet() is German.
        WalletLocalization::instance().select(u"ru"_s);
    }

    void signInSheet_data() { languages(); }
    void signInSheet()
    {
        QFETCH(QString, code);
        speak(code);
        rig.service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
        QVERIFY(started());
        QVERIFY(open(kSignIn));
        QTRY_VERIFY(on(u"sheet-signIn"_s));
        QVERIFY(!on(u"signInWaiting"_s));
        QVERIFY(shot(u"signin"_s));

        QVERIFY(click(u"signInGoogle"_s));
        QTRY_VERIFY(on(u"signInWaiting"_s));
        QCOMPARE(opened.size(), 1);
        // While the browser is awaited the other way in is locked, but cancelling must stay
        // possible.
        QVERIFY(!find(u"signInGuest"_s)->isEnabled());
        QVERIFY(find(u"signInCancel"_s)->isEnabled());
        QVERIFY(shot(u"signin-waiting"_s));
        QVERIFY(click(u"signInOpenBrowser"_s));
        QCOMPARE(opened.size(), 2);
        // Opening the browser again continues the same attempt: the second address must equal the
        // first, not belong to a new sign-in.
        QCOMPARE(opened[1], opened[0]);
        QVERIFY(click(u"signInCancel"_s));
        QVERIFY(idle());
        QTRY_VERIFY(on(u"signInError"_s));
        // find() returns null for an item that is not on show, so the wait above has to pass
        // before its result is used.
        QCOMPARE(find(u"signInError"_s)->property("text").toString(),
                 L("Вход не завершён. Окно браузера закрыто или вход отменён."));
        QVERIFY(!on(u"signInWaiting"_s));

        // The code form: "Получить код" sends the address typed.
        QQuickItem *target = find(u"verificationTarget"_s);
        QVERIFY(target);
        // The named item is a wrapper; its "input" property holds the inner item that takes the
        // keys.
        QQuickItem *input = target->property("input").value<QQuickItem *>();
        input->forceActiveFocus();
        ui.type(u"anna@example.com"_s);
        QVERIFY(click(u"verificationSend"_s));
        QVERIFY(idle());
        QTRY_VERIFY(on(u"verificationCode"_s));
        QVERIFY(!find(u"verificationConfirm"_s)->isEnabled());
        QVERIFY(shot(u"signin-code"_s));
        // The form's texts follow a change of language at once.
        WalletLocalization::instance().select(u"de"_s);
        QTRY_COMPARE(find(u"verificationTarget"_s)->property("title").toString(), L("Почта"));
        // Shows that German really has its own word here. If L() fell back to the Russian key, the
        // comparison above could pass without any change of language.
        QVERIFY(L("Почта") != u"Почта"_s);
    }

    void sessionConfirmation_data() { languages(); }
    void sessionConfirmation()
    {
        QFETCH(QString, code);
        speak(code);
        rig.signedInAccount(QJsonObject{{u"pin"_s, u"1234"_s}});
        QVERIFY(started());
        QVERIFY(open(kConfirmation));
        QTRY_VERIFY(on(u"pinGate"_s));
        QVERIFY(shot(u"gate"_s));
        QTRY_VERIFY(pinFocused());
        // Four digits are enough: the code is checked without a button being pressed.
        ui.type(u"0000"_s);
        QVERIFY(idle());
        QTRY_VERIFY(on(u"pinAttempts"_s));
        // The first wrong code leaves 4 attempts, so the loop below uses up exactly the rest: 1 +
        // 4 = 5 wrong codes in all.
        QCOMPARE(find(u"pinAttempts"_s)->property("text").toString(), L("Неверный код. Осталось попыток: {0}", WalletFormat::count(4)));
        QVERIFY(shot(u"gate-wrong"_s));
        for (int attempt = 0; attempt < 4; ++attempt) {
            // Each entry waits for the focus to return to the PIN input, otherwise the digits
            // typed would go elsewhere.
            QTRY_VERIFY(pinFocused());
            ui.type(u"9999"_s);
            QVERIFY(idle());
        }
        QTRY_VERIFY(on(u"pinExhausted"_s));
        QTRY_VERIFY(on(u"verificationTarget"_s));
        QVERIFY(!find(u"verificationTarget"_s)->isEnabled());
        QVERIFY(shot(u"exhausted"_s));
    }

    // The launch could not read the run's status: the screen says only that
    // the service cannot be reached and that it tries again, its retry takes
    // the keyboard, and once the service answers the PIN pad takes its place.
    void serviceOutOfReach_data() { languages(); }
    void serviceOutOfReach()
    {
        QFETCH(QString, code);
        speak(code);
        rig.signedInAccount(QJsonObject{{u"pin"_s, u"1234"_s}});
        // Stored before the relaunch, so the new launch finds the PIN mark on the device although
        // the service cannot report it.
        UserDefaults::standard().setValue(u"wallet.appLock.pinOn"_s, true);
        rig.relaunch();
        // Both reads are answered with 503, so neither the state nor the verification status can
        // be had.
        for (const QString &path : {u"/v1/state"_s, u"/v1/verification"_s}) {
            ServiceDouble::Answer overloaded;
            overloaded.path = path;
            overloaded.status = 503;
            overloaded.body = R"({"error":"Сервис перегружен","code":"unavailable"})";
            rig.service.program(overloaded);
        }
        QVERIFY(started());
        QVERIFY(open(kConfirmation));
        QTRY_VERIFY(on(u"awaitingService"_s));
        QVERIFY(!on(u"pinGate"_s));
        QVERIFY(!on(u"confirmationRepeatSignIn"_s));
        QVERIFY(on(u"awaitingPin"_s));
        QVERIFY(on(u"confirmationSignOut"_s));
        QCOMPARE(find(u"confirmationTitle"_s)->property("text").toString(), L("Нет связи с Dodazu"));
        QCOMPARE(find(u"awaitingPin"_s)->property("text").toString(), L("Когда связь появится, Dodazu попросит код-пароль."));
        QQuickItem *retry = find(u"confirmationRetry"_s);
        QVERIFY(retry);
        QTRY_COMPARE(ui.window()->activeFocusItem(), retry);
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(retry);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), L("Повторить сейчас"));
        QVERIFY(shot(u"unreachable"_s));

        // The keyboard alone: the service answers again, and the retry reads
        // the status at once.
        rig.service.clearAnswers();
        // Space goes to the retry button, which was seen above to hold the focus. The failing
        // answers are cleared first so that this attempt gets through.
        QTest::keyClick(ui.window(), Qt::Key_Space);
        QVERIFY(idle());
        rig.settle();
        QTRY_VERIFY(on(u"pinGate"_s));
        QVERIFY(!on(u"awaitingService"_s));
        QCOMPARE(find(u"confirmationTitle"_s)->property("text").toString(), L("Подтвердите вход"));
    }

    void fullConfirmation_data() { languages(); }
    void fullConfirmation()
    {
        QFETCH(QString, code);
        speak(code);
        rig.signedInAccount(QJsonObject{{u"pin"_s, u"1234"_s}});
        rig.confirmRun(true);
        QVERIFY(started());
        QVERIFY(open(kFull));
        QTRY_VERIFY(on(u"sheet-reauth"_s));
        QVERIFY(on(u"verificationTarget"_s));
        QVERIFY(shot(u"reauth"_s));
    }

    void securityCentre_data() { languages(); }
    void securityCentre()
    {
        QFETCH(QString, code);
        speak(code);
        rig.signedInAccount(QJsonObject{{u"pin"_s, u"1234"_s}});
        rig.confirmRun(false);
        // Gives the account ten sessions through the double's control path, so the list needs a
        // counter. The expected "1 / 2" is a plain literal, the same digits in both languages.
        rig.service.control("POST", u"/__double/sessions"_s, QJsonObject{{u"account"_s, u"u1"_s}, {u"count"_s, 10}});
        QVERIFY(started());
        QVERIFY(open(kCentre));
        QTRY_VERIFY(on(u"sessionsCounter"_s));
        QCOMPARE(find(u"sessionsCounter"_s)->property("text").toString(), u"1 / 2"_s);
        QVERIFY(on(u"pinBlock"_s));
        QVERIFY(on(u"everyOpen"_s));
        QVERIFY(shot(u"centre"_s));

        QVERIFY(click(u"pinChange"_s));
        QTRY_VERIFY(on(u"pinEditor"_s));
        QVERIFY(shot(u"pin-editor"_s));
        // Submitted with nothing typed: the editor stays open and explains the required length.
        QVERIFY(click(u"pinEditorSubmit"_s));
        QTRY_VERIFY(on(u"pinEditorMessage"_s));
        QCOMPARE(find(u"pinEditorMessage"_s)->property("text").toString(), L("Код должен состоять из 4 цифр."));
        // Escape closes the editor, and the wait makes sure it is gone before the deletion sheet
        // is opened.
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QTRY_VERIFY(!on(u"pinEditor"_s));

        QVERIFY(click(u"deleteAccount"_s));
        QTRY_VERIFY(on(u"deletionSheet"_s));
        QVERIFY(!find(u"deletionConfirm"_s)->isEnabled());
        QQuickItem *field = find(u"deletionField"_s)->property("input").value<QQuickItem *>();
        field->forceActiveFocus();
        // The word is the same in both languages, and typing it is what unlocks the confirm
        // button. The test stops there without pressing it, so the account is not deleted.
        ui.type(u"DELETE"_s);
        QTRY_VERIFY(find(u"deletionConfirm"_s)->isEnabled());
        QVERIFY(shot(u"deletion"_s));
    }
};

WALLET_TEST_MAIN(SecurityViewsTest)
#include "tst_securityviews.moc"
