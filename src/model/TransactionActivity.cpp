/*
 * Carries a step log between JSON and its records without interpreting any code or state. The log
 * and its steps follow one scheme: fromJson() reads the members, and a single writeMembers()
 * template feeds all three outputs.
 */
#include "model/TransactionActivity.h"

TransactionActivity::Step TransactionActivity::Step::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "TransactionActivity.Step");
    // A step may lack its time, while the log's own updatedAt is read as a required one.
    return Step{r.text("code"), r.text("state"), r.optionalTime("at")};
}

template<typename Out>
void TransactionActivity::Step::writeMembers(Out &out) const
{
    out.set("code", code).set("state", state).set("at", at);
}

QJsonObject TransactionActivity::Step::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

void TransactionActivity::Step::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void TransactionActivity::Step::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}

TransactionActivity TransactionActivity::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "TransactionActivity");
    return TransactionActivity{r.text("code"), r.time("updatedAt"), r.list<Step>("steps")};
}

template<typename Out>
void TransactionActivity::writeMembers(Out &out) const
{
    // Names must match those read in fromJson(), or a written log would not read back.
    out.set("code", code).set("updatedAt", updatedAt).set("steps", steps);
}

QJsonObject TransactionActivity::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

void TransactionActivity::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void TransactionActivity::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}
