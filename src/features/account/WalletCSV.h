#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct WalletOperation;

// The history's CSV file: UTF-8 with a byte order mark, LF line ends (the
// last line too), the header as it is, then one line per operation of eight
// fields joined by ";": the two amounts as plain integers, every other field
// escaped. Texts follow the interface language.
namespace WalletCSV {

// Quoted, with every double quote doubled; a value starting with one of
// = + - @ TAB CR LF first gains an apostrophe, so that a spreadsheet never
// reads it as a formula.
QString escaped(const QString &value);
// One operation's line, without the line end: id, date, title, login,
// amount and total in kopecks (negated for a return, never quoted nor
// escaped), status, mode.
QString line(const WalletOperation &operation);
// The header line, without the line end (not escaped).
QString header();
// The file's first bytes: byte order mark, header, LF.
QByteArray fileStart();
// The lines of a page, each followed by LF; empty for no rows.
QByteArray pageLines(const QList<WalletOperation> &rows);

} // namespace WalletCSV
