#include "ui/kit/NoticePresenter.h"

#include "localization/L.h"
#include "localization/WalletLanguage.h"
#include "localization/WalletLocalization.h"
#include "localization/WalletStrings.h"
#include "platform/Clock.h"
#include "store/WalletNotices.h"

#include <algorithm>

namespace {
// A text meant for the customer (a store error, a question's message) as it is
// shown in the interface language: translated, or the general failure text for
// a Russian service text that has no translation. A text made of paragraphs
// (separated by an empty line: a fixed text, then the service's own, then
// what happens next) is translated paragraph by paragraph; a later paragraph
// that has no translation is left out rather than shown as the general
// failure text.
QString customerText(const QString &text)
{
    const WalletLanguage language = WalletLanguages::current();
    const QStringList parts = text.split(QStringLiteral("\n\n"));
    if (parts.size() < 2)
        return WalletStrings::customerMessage(text, language);
    QStringList shown{WalletStrings::customerMessage(parts.first(), language)};
    const QString general = WalletStrings::customerMessage(WalletStrings::genericError(), language);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString part = WalletStrings::customerMessage(parts.at(i), language);
        if (part != general && !part.trimmed().isEmpty())
            shown.append(part);
    }
    return shown.join(QStringLiteral("\n\n"));
}
} // namespace

NoticePresenter::NoticePresenter(QObject *parent)
    : QObject(parent)
{
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &NoticePresenter::refresh);
    setNotices(WalletNotices::current());
}

NoticePresenter::~NoticePresenter()
{
    cancelToastTimer();
}

qreal NoticePresenter::messageViewportHeight(qreal measuredTextHeight)
{
    if (measuredTextHeight < 0)
        return 64;
    return std::clamp<qreal>(measuredTextHeight, 28, 210);
}

void NoticePresenter::setNotices(WalletNotices *notices)
{
    if (m_notices == notices)
        return;
    if (m_notices)
        disconnect(m_notices, nullptr, this, nullptr);
    m_notices = notices;
    if (m_notices) {
        connect(m_notices, &WalletNotices::errorChanged, this, &NoticePresenter::refresh);
        connect(m_notices, &WalletNotices::toastChanged, this, &NoticePresenter::refresh);
        connect(m_notices, &WalletNotices::confirmationChanged, this, &NoticePresenter::refresh);
    }
    Q_EMIT noticesChanged();
    refresh();
}

void NoticePresenter::setWindowVisible(bool visible)
{
    if (m_windowVisible == visible)
        return;
    m_windowVisible = visible;
    Q_EMIT windowVisibleChanged();
    refresh();
}

void NoticePresenter::setHeld(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    Q_EMIT heldChanged();
    refresh();
}

void NoticePresenter::refresh()
{
    const bool wasShown = shown();
    Kind kind = None;
    QString title, message, symbol, actionTitle, shownError;
    bool destructive = false;
    QUuid question;

    if (m_notices && m_windowVisible && !m_held) {
        if (!m_notices->error().isEmpty()) {
            kind = Error;
            shownError = m_notices->error();
            title = L("Обратите внимание");
            message = customerText(shownError);
            symbol = QStringLiteral("exclamationmark.circle");
            actionTitle = L("Понятно");
        } else if (const auto &c = m_notices->confirmation()) {
            kind = Confirmation;
            question = c->id;
            title = L(c->title);
            message = customerText(c->message);
            symbol = c->destructive ? QStringLiteral("trash") : QStringLiteral("questionmark.circle");
            actionTitle = L(c->actionTitle);
            destructive = c->destructive;
        } else if (!m_notices->toast().isEmpty()) {
            kind = Toast;
            message = L(m_notices->toast());
            symbol = QStringLiteral("checkmark.circle.fill");
        }
    }

    m_kind = kind;
    m_title = title;
    m_message = message;
    m_symbol = symbol;
    m_actionTitle = actionTitle;
    m_destructive = destructive;
    m_shownError = shownError;
    m_shownQuestion = question;

    // The toast timer runs only while the toast itself is on screen; the
    // same text keeps its timer, a new text gets a full 4 s.
    if (kind != Toast)
        cancelToastTimer();
    else if (m_timedToast != m_notices->toast() || m_toastTimer == 0)
        startToastTimer(m_notices->toast());

    Q_EMIT noticeChanged();
    if (wasShown != shown())
        Q_EMIT shownChanged();
}

void NoticePresenter::startToastTimer(const QString &text)
{
    cancelToastTimer();
    m_timedToast = text;
    m_toastTimer = Clock::instance().schedule(toastMs, this, [this, text] {
        m_toastTimer = 0;
        m_timedToast.clear();
        Q_EMIT toastTimerChanged();
        // A replaced or cleared toast is left alone.
        if (m_notices && m_notices->toast() == text)
            m_notices->setToast(QString());
    });
    Q_EMIT toastTimerChanged();
}

void NoticePresenter::cancelToastTimer()
{
    const bool wasRunning = m_toastTimer != 0;
    if (m_toastTimer)
        Clock::instance().cancel(m_toastTimer);
    m_toastTimer = 0;
    m_timedToast.clear();
    if (wasRunning)
        Q_EMIT toastTimerChanged();
}

void NoticePresenter::closeNotice()
{
    if (!m_notices)
        return;
    if (!m_notices->error().isEmpty())
        m_notices->setError(QString());
    else if (const auto &c = m_notices->confirmation())
        m_notices->cancelConfirmation(c->id);
}

void NoticePresenter::acknowledgeError(const QString &shownText)
{
    if (m_notices && !m_notices->error().isEmpty() && m_notices->error() == shownText)
        m_notices->setError(QString());
}

void NoticePresenter::confirm()
{
    if (m_notices && m_kind == Confirmation)
        m_notices->confirmNotice(m_shownQuestion);
}

void NoticePresenter::cancel()
{
    if (m_notices && m_kind == Confirmation)
        m_notices->cancelConfirmation(m_shownQuestion);
}
