/*
 * Converts between PIN-related text, failures and JSON and the values the store acts on. A refusal
 * arriving as an exception goes through customerError, which asks attemptsLeft for the count and
 * rebuilds the message; an answer arriving as JSON is read by fromJson and then judged by
 * unlockOutcome.
 */
#include "store/WalletSessionPin.h"
#include "model/WalletFormat.h"

#include "localization/L.h"
#include "model/Json.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"

#include <QRegularExpression>

namespace WalletSessionPin {

QString rawText(Editor editor)
{
    switch (editor) {
    case Editor::Create:
        return QStringLiteral("create");
    case Editor::Change:
        return QStringLiteral("change");
    case Editor::Remove:
        return QStringLiteral("remove");
    }
    return {};
}

std::optional<Editor> editorFromRaw(const QString &raw)
{
    for (Editor editor : {Editor::Create, Editor::Change, Editor::Remove}) {
        if (rawText(editor) == raw)
            return editor;
    }
    return std::nullopt;
}

QString sanitized(const QString &text)
{
    QString digits;
    for (QChar c : text) {
        // Compared by range because QChar::isDigit also accepts digits of other scripts. "12a345"
        // gives "1234", and the loop stops there.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(c);
            if (digits.size() == 4)
                break;
        }
    }
    return digits;
}

std::optional<qint64> attemptsLeft(const QString &serverMessage)
{
    static const QString prefix = QStringLiteral("Неверный код. Осталось попыток: ");
    if (!serverMessage.startsWith(prefix) || !serverMessage.endsWith(QLatin1Char('.'))
        || serverMessage.size() < prefix.size() + 1)
        return std::nullopt;
    // The extra 1 drops the closing full stop, so a text ending in "попыток: 2." leaves "2".
    const QString middle = serverMessage.mid(prefix.size(), serverMessage.size() - prefix.size() - 1);
    // toLongLong would skip leading spaces; this pattern refuses them first.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!number.match(middle).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = middle.toLongLong(&ok);
    // Digits that overflow 64 bits pass the pattern but fail here, and count as no number.
    if (!ok)
        return std::nullopt;
    return value;
}

std::exception_ptr customerError(std::exception_ptr failure)
{
    const WalletFailure what = WalletFailure::of(failure);
    if (what.kind == WalletFailure::Kind::Client && what.clientKind == WalletClientError::Kind::Message) {
        if (const auto left = attemptsLeft(what.text)) {
            WalletClientError error(WalletClientError::Kind::Message,
                                    L("Неверный код. Осталось попыток: {0}.", WalletFormat::count(*left)), what.status, what.code);
            // The rebuilt error keeps the status, code and path, so only its text differs for
            // later handlers.
            error.setRequestPath(what.requestPath);
            return std::make_exception_ptr(error);
        }
    }
    return failure;
}

} // namespace WalletSessionPin

WalletPinResult WalletPinResult::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "WalletPinResult");
    WalletPinResult result;
    result.ok = r.flag("ok");
    result.attemptsLeft = r.optionalInteger("attemptsLeft");
    result.pinEnabled = r.optionalFlag("pinEnabled");
    result.expires = r.optionalTime("expires");
    return result;
}

WalletSessionPin::Outcome WalletPinResult::unlockOutcome() const
{
    if (ok)
        return WalletSessionPin::Outcome::unlocked();
    // A missing pinEnabled counts as off: ok false with attemptsLeft 2 but no pinEnabled gives
    // exhausted, and the 2 is ignored.
    if (pinEnabled.value_or(false))
        return WalletSessionPin::Outcome::wrong(attemptsLeft.value_or(0));
    return WalletSessionPin::Outcome::exhausted();
}
