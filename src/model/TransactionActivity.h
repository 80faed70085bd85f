#pragma once

#include "model/Json.h"

#include <QList>
#include <QString>
#include <optional>

// The service's step log of an operation or a balance return. The model only
// carries it; its texts and drawing belong to the payment views.
struct TransactionActivity
{
    struct Step
    {
        QString code;
        QString state; // "done", "current", "waiting", "failed", "review", or a word we do not know
        std::optional<double> at;

        static Step fromJson(const QJsonValue &value);
        QJsonObject toJson() const;
        void writeJson(Json::ObjectStream &out) const;
        void listMembers(Json::MemberList &out) const;
        template<typename Out>
        void writeMembers(Out &out) const;
        bool operator==(const Step &) const = default;
    };

    QString code;
    double updatedAt = 0;
    QList<Step> steps;

    static TransactionActivity fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    bool operator==(const TransactionActivity &) const = default;
};
