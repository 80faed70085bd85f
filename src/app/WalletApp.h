#pragma once

#include <QObject>
#include <memory>

class QQmlApplicationEngine;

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

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};
