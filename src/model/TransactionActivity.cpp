#include "model/TransactionActivity.h"

TransactionActivity::Step TransactionActivity::Step::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "TransactionActivity.Step");
    return Step{r.text("code"), r.text("state"), r.optionalTime("at")};
}

QJsonObject TransactionActivity::Step::toJson() const
{
    return Json::Writer().set("code", code).set("state", state).set("at", at).object();
}

TransactionActivity TransactionActivity::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "TransactionActivity");
    return TransactionActivity{r.text("code"), r.time("updatedAt"), r.list<Step>("steps")};
}

QJsonObject TransactionActivity::toJson() const
{
    return Json::Writer().set("code", code).set("updatedAt", updatedAt).set("steps", steps).object();
}
