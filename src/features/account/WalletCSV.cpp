/*
 * Builds the CSV in pieces that are joined in order: fileStart() once, then pageLines() for each
 * page, so a long history can be written page by page. Text stays QString until a piece is
 * complete and is then converted to UTF-8. Nothing is kept between calls.
 */
#include "features/account/WalletCSV.h"

#include "localization/L.h"
#include "model/WalletFormat.h"
#include "model/WalletOperation.h"

#include <QStringList>

namespace WalletCSV {

QString escaped(const QString &value)
{
    QString out;
    // Room for the two quotes and a possible apostrophe; doubled quotes may still make it grow.
    out.reserve(value.size() + 3);
    out.append(QLatin1Char('"'));
    if (!value.isEmpty()) {
        // Only the first character decides: =A"1 comes out as "'=A""1", while a=1 gets no
        // apostrophe.
        switch (value.front().unicode()) {
        case u'=':
        case u'+':
        case u'-':
        case u'@':
        case u'\t':
        case u'\r':
        case u'\n':
            out.append(QLatin1Char('\''));
            break;
        default:
            break;
        }
    }
    for (const QChar c : value) {
        if (c == QLatin1Char('"'))
            out.append(QLatin1Char('"'));
        out.append(c);
    }
    out.append(QLatin1Char('"'));
    return out;
}

QString line(const WalletOperation &operation)
{
    const bool isReturn = operation.kind == QLatin1String("return");
    // The sign is flipped for a return only, so an amount of 500 is written as -500.
    const qint64 amount = isReturn ? -operation.amount : operation.amount;
    const qint64 total = isReturn ? -operation.total : operation.total;
    // The amounts are integers of the program's own making: written as plain
    // numbers, so that a spreadsheet sums a return's negative amount too.
    // Every text goes through escaped().
    const QString fields[] = {
        escaped(operation.id),
        escaped(WalletFormat::date(operation.created)),
        escaped(operation.title()),
        escaped(operation.login),
        QString::number(amount),
        QString::number(total),
        escaped(operation.statusText()),
        escaped(operation.mode),
    };
    QString out;
    for (const QString &field : fields) {
        // An empty out marks the first field. This works because the first field is escaped and so
        // holds at least its two quotes, even for an empty id.
        if (!out.isEmpty())
            out.append(QLatin1Char(';'));
        out.append(field);
    }
    return out;
}

QString header()
{
    return L("ID;Дата;Операция;Логин;Сумма_коп;Оплата_коп;Статус;Среда");
}

QByteArray fileStart()
{
    // The byte order mark lets spreadsheet programs recognise UTF-8, which the Cyrillic header
    // needs.
    return QByteArrayLiteral("\xEF\xBB\xBF") + header().toUtf8() + '\n';
}

QByteArray pageLines(const QList<WalletOperation> &rows)
{
    QString text;
    for (const WalletOperation &operation : rows) {
        text.append(line(operation));
        text.append(QLatin1Char('\n'));
    }
    return text.toUtf8();
}

} // namespace WalletCSV
