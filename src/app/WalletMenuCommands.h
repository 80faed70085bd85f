#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class WalletLocalization;
class WalletStore;
class WalletUpdater;

// What the window's menus do, and when their items are enabled. The menus
// themselves (WalletMenuBar.qml) only lay out titles and shortcuts and call
// these. QML sees the application's one object as the singleton
// "WalletMenuCommands".
class WalletMenuCommands : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // One item per interface language in chooser order: [{code, title}],
    // the title being the flag, one space and the language's own name.
    Q_PROPERTY(QVariantList languageItems READ languageItems CONSTANT)
    // "Пополнить Dodazu" is off while a signed-in user cannot pay, and
    // while the session waits for confirmation.
    Q_PROPERTY(bool depositEnabled READ depositEnabled NOTIFY depositEnabledChanged)
public:
    WalletMenuCommands(WalletStore *store, WalletLocalization *localization, WalletUpdater *updater,
                       QObject *parent = nullptr);
    ~WalletMenuCommands() override;

    static WalletMenuCommands *current();
    // The application's object; without one (a window loaded by a test), one
    // over whatever store and updater exist.
    static WalletMenuCommands *create(QQmlEngine *engine, QJSEngine *);

    QVariantList languageItems() const;
    bool depositEnabled() const;
    // "Пополнить Steam" and "Обновить" (and their shortcuts) act on the
    // account's pages: they do nothing while the session waits for
    // confirmation, whose screen alone takes the keys then.
    bool accountCommandsEnabled() const;
    // The rule on its own: enabled unless a user is signed in and payments
    // are unavailable, or the navigation holds the deposit sheet back (the
    // session waits for confirmation).
    static bool depositEnabled(const WalletStore &store);

    // The "🌐" menu: switches the interface language (the one in use: nothing).
    Q_INVOKABLE void selectLanguage(const QString &code);
    // "Проверить обновления": the manual check that shows the update sheet.
    Q_INVOKABLE void checkForUpdates();
    // "Пополнить Steam": the Steam page, signed in or not.
    Q_INVOKABLE void openSteam();
    // "Пополнить Dodazu": the deposit sheet behind the sign-in gate.
    Q_INVOKABLE void openDeposit();
    // "Обновить": a refresh through the action runner, so a failure shows.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void depositEnabledChanged();

private:
    QPointer<WalletStore> m_store;
    QPointer<WalletLocalization> m_localization;
    QPointer<WalletUpdater> m_updater;
};

// QML's "WalletMenuCommands" singleton is the application's object.
struct WalletMenuCommandsSingleton {
    Q_GADGET
    QML_FOREIGN(WalletMenuCommands)
    QML_NAMED_ELEMENT(WalletMenuCommands)
    QML_SINGLETON
public:
    static WalletMenuCommands *create(QQmlEngine *engine, QJSEngine *js) { return WalletMenuCommands::create(engine, js); }
};
