#include "features/money/PurchaseAbout.h"

#include "localization/L.h"
#include "model/WalletFormat.h"

using namespace Qt::StringLiterals;

namespace {
QJsonObject described(const QString &what, const QString &name, qint64 amount)
{
    return QJsonObject{{u"what"_s, what}, {u"name"_s, name}, {u"amount"_s, amount}};
}
} // namespace

namespace PurchaseAbout {

QJsonObject steam(const QString &login, qint64 amount)
{
    return described(u"steam"_s, login, amount);
}

QJsonObject catalogue(const QString &product, qint64 amount)
{
    return described(u"catalogue"_s, product, amount);
}

QJsonObject plan(const QString &plan, qint64 amount)
{
    return described(u"plan"_s, plan, amount);
}

QJsonObject balanceReturn(std::optional<qint64> amount)
{
    QJsonObject about{{u"what"_s, u"return"_s}};
    if (amount)
        about.insert(u"amount"_s, *amount);
    return about;
}

QString text(const QJsonObject &about)
{
    const QString what = about.value(u"what"_s).toString();
    const QString name = about.value(u"name"_s).toString();
    const QJsonValue amountValue = about.value(u"amount"_s);
    const QString amount = amountValue.isDouble() ? WalletFormat::money(qint64(amountValue.toDouble())) : QString();
    QString line;
    if (what == u"steam"_s)
        line = L("Пополнение Steam для «{0}»", name);
    else if (what == u"catalogue"_s)
        line = L("«{0}» из каталога", name);
    else if (what == u"plan"_s)
        line = L("Подписка {0}", name.isEmpty() ? name : name.left(1).toUpper() + name.mid(1));
    else if (what == u"return"_s)
        line = L("Возврат средств с баланса");
    else
        return {};
    return amount.isEmpty() ? line : line + u" · "_s + amount;
}

} // namespace PurchaseAbout
