#pragma once

#include <QString>

// The feedback message's rules, counted in user-perceived characters
// (grapheme clusters): an emoji with a skin tone, a flag or a letter with a
// combining mark is one character, whatever its code units.
namespace FeedbackMessage {

inline constexpr qsizetype maxCharacters = 5000;
inline constexpr qsizetype minCharacters = 10;

qsizetype graphemeCount(const QString &text);
// The first count characters of text (all of it when it is shorter).
QString leadingGraphemes(const QString &text, qsizetype count);
// The message as the editor keeps it: cut to maxCharacters, never refused.
QString limited(const QString &message);
// At least minCharacters once whitespace and line ends are trimmed at both ends.
bool longEnough(const QString &message);
// "Отправить": not busy, not reading files, and long enough.
bool canSend(const QString &message, bool busy, bool reading);

} // namespace FeedbackMessage
