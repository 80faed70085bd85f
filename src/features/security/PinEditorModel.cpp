#include "features/security/PinEditorModel.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "store/WalletStore.h"

using namespace Qt::StringLiterals;
using Editor = WalletSessionPin::Editor;

namespace {
bool validPin(const QString &text)
{
    return text.size() == 4 && WalletSessionPin::sanitized(text) == text;
}

QString savedToast()
{
    return L("Код-пароль сохранён");
}

QString removedToast()
{
    return L("Код-пароль отключён");
}
} // namespace

PinEditorModel::PinEditorModel(QObject *parent)
    : PinEditorModel(WalletStore::current(), parent)
{
}

PinEditorModel::PinEditorModel(WalletStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // Texts made here follow the interface language.
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &PinEditorModel::changed);
    if (!store)
        return;
    connect(store, &WalletStore::busyChanged, this, &PinEditorModel::changed);
    // The offer's sheet stays made: digits typed for one account are gone
    // when another signs in.
    connect(store, &WalletStore::accountChanged, this, &PinEditorModel::reset);
}

void PinEditorModel::setMode(const QString &mode)
{
    if (const auto editor = WalletSessionPin::editorFromRaw(mode); editor && *editor != m_mode) {
        m_mode = *editor;
        Q_EMIT changed();
    }
}

void PinEditorModel::setCurrent(const QString &value)
{
    const QString clean = WalletSessionPin::sanitized(value);
    m_current = clean;
    Q_EMIT changed();
}

void PinEditorModel::setPin(const QString &value)
{
    m_pin = WalletSessionPin::sanitized(value);
    Q_EMIT changed();
}

void PinEditorModel::setRepeated(const QString &value)
{
    m_repeated = WalletSessionPin::sanitized(value);
    Q_EMIT changed();
}

QString PinEditorModel::message() const
{
    return m_messageKey ? L(*m_messageKey) : QString();
}

QString PinEditorModel::title() const
{
    switch (m_mode) {
    case Editor::Create:
        return L("Задайте код-пароль");
    case Editor::Change:
        return L("Сменить код-пароль");
    case Editor::Remove:
        return L("Отключить код-пароль");
    }
    return QString();
}

QString PinEditorModel::subtitle() const
{
    return m_mode == Editor::Remove
        ? L("Следующий вход снова потребует код из сообщения.")
        : L("Код один для вашего аккаунта. При следующем запуске Dodazu откроется по нему на любом устройстве.");
}

QString PinEditorModel::submitTitle() const
{
    switch (m_mode) {
    case Editor::Create:
        return L("Задать код");
    case Editor::Change:
        return L("Сменить код");
    case Editor::Remove:
        return L("Отключить");
    }
    return QString();
}

bool PinEditorModel::busy() const
{
    return m_store && m_store->busy();
}

std::optional<QString> PinEditorModel::check(Editor mode, const QString &current, const QString &pin,
                                             const QString &repeated)
{
    if (mode != Editor::Create && !validPin(current))
        return Lraw("Код должен состоять из 4 цифр.");
    if (mode == Editor::Remove)
        return std::nullopt;
    if (!validPin(pin))
        return Lraw("Код должен состоять из 4 цифр.");
    if (pin != repeated)
        return Lraw("Коды не совпадают.");
    return std::nullopt;
}

void PinEditorModel::reset()
{
    m_current.clear();
    m_pin.clear();
    m_repeated.clear();
    m_messageKey.reset();
    Q_EMIT changed();
}

void PinEditorModel::submit()
{
    if (!m_store || busy())
        return;
    m_messageKey = check(m_mode, m_current, m_pin, m_repeated);
    Q_EMIT changed();
    if (m_messageKey)
        return;
    QPointer<PinEditorModel> self(this);
    const Editor mode = m_mode;
    const QString current = m_current;
    const QString pin = m_pin;
    m_store->perform([self, mode, current, pin] { return submitJob(self, mode, current, pin); });
}

QCoro::Task<void> PinEditorModel::submitJob(QPointer<PinEditorModel> self, Editor mode, QString current, QString pin)
{
    if (!self || !self->m_store)
        co_return;
    QPointer<WalletStore> store = self->m_store.data();
    try {
        if (mode == Editor::Remove)
            co_await store->removeSessionPin(current);
        else {
            // A named value, not a conditional in the co_await
            // (docs/contributing.md, "Temporaries in coroutine bodies").
            std::optional<QString> previous;
            if (mode == Editor::Change)
                previous = current;
            co_await store->setSessionPin(pin, previous);
        }
    } catch (...) {
        if (self) {
            self->m_current.clear();
            Q_EMIT self->changed();
        }
        throw;
    }
    if (store)
        store->setToast(mode == Editor::Remove ? removedToast() : savedToast());
    if (self)
        Q_EMIT self->finished();
}
