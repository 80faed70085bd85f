/*
 * Passes each call from QML straight to the WalletFormat function of the same name and keeps no
 * state.
 */
#include "model/WalletFormatting.h"

#include "model/WalletFormat.h"

QString WalletFormatting::money(qint64 kopecks) const
{
    return WalletFormat::money(kopecks);
}

QString WalletFormatting::percent(double fraction) const
{
    return WalletFormat::percent(fraction);
}

QString WalletFormatting::date(double seconds) const
{
    return WalletFormat::date(seconds);
}
