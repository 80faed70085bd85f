#pragma once

#include "model/Json.h"

#include <QList>
#include <QString>

// The plan comparison's answer: what one top-up would cost under each plan,
// in the order the service lists them. Money in kopecks.
struct PlanBenefits
{
    struct Row
    {
        QString plan;
        qint64 fee = 0;
        qint64 bonus = 0;
        qint64 subscription = 0;
        qint64 total = 0;
        bool promo = false;
        bool available = false; // false: the customer cannot switch to it now

        static Row fromJson(const QJsonValue &value)
        {
            const Json::Reader r(value, "PlanBenefits.Row");
            return Row{r.text("plan"), r.integer("fee"), r.integer("bonus"), r.integer("subscription"),
                       r.integer("total"), r.flag("promo"), r.flag("available")};
        }
        QJsonObject toJson() const
        {
            return Json::Writer()
                .set("plan", plan)
                .set("fee", fee)
                .set("bonus", bonus)
                .set("subscription", subscription)
                .set("total", total)
                .set("promo", promo)
                .set("available", available)
                .object();
        }
        bool operator==(const Row &) const = default;
    };

    QList<Row> rows;

    static PlanBenefits fromJson(const QJsonValue &value)
    {
        const Json::Reader r(value, "PlanBenefits");
        return PlanBenefits{r.list<Row>("rows")};
    }
    QJsonObject toJson() const { return Json::Writer().set("rows", rows).object(); }
    bool operator==(const PlanBenefits &) const = default;
};

// The service's receipt for a feedback request: its number and how far its
// delivery went ("QUEUED", "ACCEPTED" or anything else).
struct FeedbackReceipt
{
    QString id;
    QString status;

    static FeedbackReceipt fromJson(const QJsonValue &value)
    {
        const Json::Reader r(value, "FeedbackReceipt");
        return FeedbackReceipt{r.text("id"), r.text("status")};
    }
    QJsonObject toJson() const { return Json::Writer().set("id", id).set("status", status).object(); }
    bool operator==(const FeedbackReceipt &) const = default;
};
