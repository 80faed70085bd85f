#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The account's contacts, the channels the service allows for one-time codes,
// and how this launch was confirmed: the answer of GET "/v1/verification",
// held by the store as `verification`.
struct ContactStatus
{
    struct Contact
    {
        QString channel; // "email" or "phone"; also the row identity
        QString target;  // shown as it comes
        double verified = 0; // > 0 when confirmed

        QString id() const { return channel; }
        bool confirmed() const { return verified > 0; }

        static Contact fromJson(const QJsonValue &value);
        QJsonObject toJson() const;
        bool operator==(const Contact &) const = default;
    };

    QList<Contact> contacts;
    bool emailAvailable = false;
    bool phoneAvailable = false;
    std::optional<bool> confirmedForRun;
    std::optional<bool> pinEnabled;
    std::optional<bool> pinRun;

    static ContactStatus fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const ContactStatus &) const = default;

    // The service allows codes on this channel ("email" or "phone").
    bool channelAllowed(const QString &channel) const;
    // Allowed, with at least one confirmed contact on it.
    bool channelEligible(const QString &channel) const;
    // At least one confirmed e-mail contact, whatever emailAvailable says.
    bool emailConfirmed() const;
};

// Eligibility when the store may hold no status: nothing is eligible then.
bool channelEligible(const std::optional<ContactStatus> &status, const QString &channel);
