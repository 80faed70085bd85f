#pragma once

#include "model/Json.h"

#include <QList>
#include <QString>
#include <optional>

// An earlier incoming payment that can take money back. Identity: id.
struct ReturnDestination
{
    QString id;
    QString channel; // "sbp", "stripe", "crypto"
    qint64 availableAmount = 0; // kopecks
    std::optional<double> created;
    QString currency;
    std::optional<QString> network;
    std::optional<QString> label;

    // "channel · date · network" in the current interface language; the parts
    // that do not apply are left out.
    QString title() const;

    static ReturnDestination fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    bool operator==(const ReturnDestination &) const = default;
};

// Another payout route. Identity: id ("tbank-card", "stripe-card",
// "crypto-transfer").
struct ReturnOtherDestination
{
    QString id;
    bool available = false;
    std::optional<QString> reason;

    QString title() const;

    static ReturnOtherDestination fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    bool operator==(const ReturnOtherDestination &) const = default;
};

// Where a balance return can go (held in the account state).
struct ReturnOptions
{
    QList<ReturnDestination> destinations;
    QList<ReturnOtherDestination> otherDestinations;
    QString policy;

    static ReturnOptions fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    bool operator==(const ReturnOptions &) const = default;
};
