#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The one observable application state. Created once in main() (or by a
// test), handed to QML as the singleton "WalletStore" with C++ ownership, and
// used on the main thread only. The class is split by concern over several
// .cpp files (WalletStore_<concern>.cpp).
class WalletStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // --- published values: session -------------------------------------

    // --- published values: notices -------------------------------------

    // --- published values: display rates -------------------------------

public:
    explicit WalletStore(QObject *parent = nullptr);
    ~WalletStore() override;

    // The store QML sees; set by whoever creates it (main() or a test).
    static WalletStore *current();
    static WalletStore *create(QQmlEngine *, QJSEngine *);

    // --- request layer -------------------------------------------------

    // --- notices -------------------------------------------------------

    // --- display rates -------------------------------------------------

Q_SIGNALS:
    // --- session -------------------------------------------------------

    // --- notices -------------------------------------------------------

    // --- display rates -------------------------------------------------

private:
    // --- request layer -------------------------------------------------

    // --- notices -------------------------------------------------------

    // --- display rates -------------------------------------------------
};
