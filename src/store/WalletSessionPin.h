#pragma once

#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

// The 4-digit session PIN: the digit filter, the service's wrong-PIN text,
// the editor modes and the outcome of one unlock attempt.
namespace WalletSessionPin {

// Modes of the PIN editor; the raw text is also the mode's identity.
enum class Editor { Create, Change, Remove };
QString rawText(Editor editor);
// Exact, case-sensitive match; anything else is none.
std::optional<Editor> editorFromRaw(const QString &raw);

// The result of one unlock attempt.
struct Outcome
{
    enum class Kind { Wrong, Unlocked, Exhausted };
    Kind kind = Kind::Unlocked;
    // Further attempts the service allows; meaningful for Wrong only.
    qint64 attemptsLeft = 0;

    static Outcome wrong(qint64 left) { return {Kind::Wrong, left}; }
    static Outcome unlocked() { return {Kind::Unlocked, 0}; }
    static Outcome exhausted() { return {Kind::Exhausted, 0}; }

    bool operator==(const Outcome &other) const
    {
        return kind == other.kind && (kind != Kind::Wrong || attemptsLeft == other.attemptsLeft);
    }
};

// The ASCII digits of text, at most four.
QString sanitized(const QString &text);

// The remaining attempts stated by the service's refusal
// "Неверный код. Осталось попыток: N."; none for any other text.
std::optional<qint64> attemptsLeft(const QString &serverMessage);

// The refusal with a count becomes a message in the customer's language;
// every other failure comes back unchanged.
std::exception_ptr customerError(std::exception_ptr failure);

} // namespace WalletSessionPin

// The answer of the PIN requests ("/auth/pin/...").
struct WalletPinResult
{
    bool ok = false;
    std::optional<qint64> attemptsLeft;
    std::optional<bool> pinEnabled;
    std::optional<double> expires;

    static WalletPinResult fromJson(const QJsonValue &value);

    // What an unlock answer means: ok → unlocked; a PIN still enabled →
    // wrong (0 attempts when the count is missing); else exhausted.
    WalletSessionPin::Outcome unlockOutcome() const;
};
