#include "app/WalletApp.h"

#include "store/WalletStore.h"

#include <QQmlApplicationEngine>
#include <QUrl>

WalletApp::WalletApp()
    : m_store(std::make_unique<WalletStore>())
    , m_engine(std::make_unique<QQmlApplicationEngine>())
{
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

WalletApp::~WalletApp() = default;

bool WalletApp::load()
{
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Wallet/ui/shell/Main.qml")));
    return !m_engine->rootObjects().isEmpty();
}
