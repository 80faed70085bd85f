#pragma once

#include <QObject>
#include <memory>

class QQmlApplicationEngine;
class WalletStore;

// The application: owns the shared objects and the one window. main() makes
// exactly one and runs the event loop.
class WalletApp : public QObject
{
    Q_OBJECT
public:
    WalletApp();
    ~WalletApp() override;

    // Loads the root QML file; false when it failed to load.
    bool load();

    QQmlApplicationEngine *engine() const { return m_engine.get(); }

    WalletStore *store() const { return m_store.get(); }

private:
    // The store outlives the engine that shows it.
    std::unique_ptr<WalletStore> m_store;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};
