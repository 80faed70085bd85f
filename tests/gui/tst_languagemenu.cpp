// ctest: run-serial (window focus, keyboard)
#include "QmlTestSupport.h"
#include "ServiceDouble.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "app/WalletMenuCommands.h"
#include "localization/WalletLocalization.h"
#include "model/Section.h"
#include "platform/Motion.h"
#include "platform/SecretBackend.h"
#include "store/SecureStore.h"
#include "store/WalletStore.h"
#include "update/offer/WalletUpdater.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString kSource = QStringLiteral(WALLET_SOURCE_DIR);

QJsonDocument readJson(const QString &relative)
{
    QFile file(kSource + u'/' + relative);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll());
}

// A key's text in a language, read from the shipped files themselves: the
// catalogue's columns for English, Chinese and Arabic, the language's own
// file for the others, the key itself in Russian.
QString shippedText(const QString &code, const QString &key)
{
    if (code == u"ru"_s)
        return key;
    const QStringList columns{u"en"_s, u"zh"_s, u"ar"_s};
    if (columns.contains(code))
        return readJson(u"resources/Localization.json"_s).object().value(key).toArray().at(columns.indexOf(code)).toString();
    return readJson(u"resources/Locales/"_s + code + u".json"_s).object().value(key).toString();
}

QJsonObject languageEntry(const QString &code)
{
    for (const QJsonValue &entry : readJson(u"resources/Languages.json"_s).array()) {
        if (entry[u"code"_s].toString() == code)
            return entry.toObject();
    }
    return {};
}

// The item of that name on show (the launch screen keeps a picture of the
// dashboard with the same names).
QQuickItem *shownItem(QQuickItem *root, const QString &name)
{
    if (!root->isVisible() || root->opacity() <= 0.01)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = shownItem(child, name))
            return found;
    }
    return nullptr;
}

// The title a sidebar item shows (and reads out).
QString titleOf(QQuickItem *item)
{
    for (QQuickItem *child : item->childItems()) {
        const QString text = child->property("text").toString();
        // Past the symbol (a private-use glyph of the icon font).
        if (!text.isEmpty() && !(text.at(0) >= QChar(0xE000) && text.at(0) <= QChar(0xF8FF)))
            return text;
        const QString inner = titleOf(child);
        if (!inner.isEmpty())
            return inner;
    }
    return {};
}
} // namespace

// Each of the 30 languages picked from the window's language menu with the
// keyboard, as a person would: the open window relabels at once (the
// sidebar's headings and the menus read the language's own texts), takes the
// language's locale, and mirrors for the right-to-left ones.
class LanguageMenuTest : public QObject
{
    Q_OBJECT

    ServiceDouble service;
    MemorySecretBackend secrets;

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        Motion::instance().setReduceMotion(true);
        SecureStore::setBackend(&secrets);
        QVERIFY(service.start());
        service.useAsServiceBase();
        WalletLocalization::instance().select(u"ru"_s);
    }
    void cleanupTestCase()
    {
        SecureStore::setBackend(nullptr);
        Motion::instance().setReduceMotion(false);
        WalletLocalization::instance().select(u"ru"_s);
    }

    void everyLanguageRelabelsTheWindow()
    {
        WarningGuard guard;
        WalletStore store;
        WalletUpdater updater;
        WalletMenuCommands commands(&store, &WalletLocalization::instance(), &updater);
        QQmlApplicationEngine engine;
        auto *window = loadMainWindow(engine);
        QVERIFY(window);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        store.startInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(!store.isStarting(), WalletTestMain::waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!findItem(window->contentItem(), u"launchScreen"_s), WalletTestMain::waitMs);

        auto *loader = window->property("menuBar").value<QQuickItem *>();
        QTRY_VERIFY(loader->property("item").value<QQuickItem *>());
        QQmlListReference menus(loader->property("item").value<QQuickItem *>(), "menus");
        QObject *walletMenu = menus.at(1);
        QObject *languageMenu = menus.at(2);

        const QString overview = Sections::rawValue(Section::home);
        // Once the dashboard's entrance has shown the sidebar.
        QQuickItem *homeItem = nullptr;
        QQuickItem *historyItem = nullptr;
        QTRY_VERIFY((homeItem = shownItem(window->contentItem(), u"nav-"_s + overview))
                    && (historyItem = shownItem(window->contentItem(), u"nav-"_s + Sections::rawValue(Section::history))));

        const QVariantList items = commands.languageItems();
        QCOMPARE(items.size(), 30);
        QStringList mirrored;
        for (int i = 0; i < items.size(); ++i) {
            const QString code = items.at(i).toMap().value(u"code"_s).toString();
            const QJsonObject entry = languageEntry(code);
            QVERIFY2(!entry.isEmpty(), qPrintable(code));

            // Open the menu, walk down to the item and press it.
            QMetaObject::invokeMethod(languageMenu, "open");
            QTRY_VERIFY2(languageMenu->property("opened").toBool(), qPrintable(code));
            QCOMPARE(languageMenu->property("count").toInt(), 30);
            for (int step = 0; step <= i; ++step)
                QTest::keyClick(window, Qt::Key_Down);
            QCOMPARE(languageMenu->property("currentIndex").toInt(), i);
            QTest::keyClick(window, Qt::Key_Space);
            QTRY_VERIFY2(!languageMenu->property("visible").toBool(), qPrintable(code));

            // Relabelled before the next frame.
            QCOMPARE(WalletLocalization::instance().language(), code);
            const QString heading = shippedText(code, overview);
            QVERIFY2(!heading.isEmpty(), qPrintable(code));
            QTRY_COMPARE(titleOf(homeItem), heading);
            QTRY_COMPARE(titleOf(historyItem), shippedText(code, Sections::rawValue(Section::history)));
            QTRY_COMPARE(walletMenu->property("title").toString(), shippedText(code, u"Кошелёк"_s));
            if (code != u"ru"_s)
                QVERIFY2(heading != overview, qPrintable(code));
            QCOMPARE(window->property("locale").value<QLocale>().language(),
                     QLocale(entry[u"locale"_s].toString()).language());

            // The sidebar lies on the side the language reads from.
            QTRY_COMPARE(homeItem->mapToScene(QPointF(homeItem->width() / 2, 0)).x() > window->width() / 2,
                         entry[u"rtl"_s].toBool());
            if (entry[u"rtl"_s].toBool())
                mirrored.append(code);
        }
        mirrored.sort();
        QCOMPARE(mirrored, (QStringList{u"ar"_s, u"fa"_s, u"he"_s}));
        WalletLocalization::instance().select(u"ru"_s);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }
};

WALLET_TEST_MAIN(LanguageMenuTest)
#include "tst_languagemenu.moc"
