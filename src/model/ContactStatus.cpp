/*
 * Reads and writes the contact status and answers whether a channel can be used. Two separate
 * facts are combined: the service's flag for the channel, and a contact on it with a verification
 * time above zero. The free function at the end extends the answer to a status that may not be
 * there.
 */
#include "model/ContactStatus.h"

#include "model/Json.h"

#include <QJsonArray>

ContactStatus::Contact ContactStatus::Contact::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "ContactStatus.Contact");
    Contact c;
    c.channel = r.text("channel");
    c.target = r.text("target");
    c.verified = r.time("verified");
    return c;
}

QJsonObject ContactStatus::Contact::toJson() const
{
    return Json::Writer().set("channel", channel).set("target", target).set("verified", verified).object();
}

ContactStatus ContactStatus::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "ContactStatus");
    ContactStatus s;
    s.contacts = r.list<Contact>("contacts");
    s.emailAvailable = r.flag("emailAvailable");
    s.phoneAvailable = r.flag("phoneAvailable");
    // Optional flags keep "not told" distinct from false.
    s.confirmedForRun = r.optionalFlag("confirmedForRun");
    s.pinEnabled = r.optionalFlag("pinEnabled");
    s.pinRun = r.optionalFlag("pinRun");
    return s;
}

QJsonObject ContactStatus::toJson() const
{
    return Json::Writer()
        .set("contacts", contacts)
        .set("emailAvailable", emailAvailable)
        .set("phoneAvailable", phoneAvailable)
        .set("confirmedForRun", confirmedForRun)
        .set("pinEnabled", pinEnabled)
        .set("pinRun", pinRun)
        .object();
}

// Names are matched exactly; anything but "email" and "phone" is refused, which makes
// channelEligible() refuse it too.
bool ContactStatus::channelAllowed(const QString &channel) const
{
    if (channel == QLatin1String("email"))
        return emailAvailable;
    if (channel == QLatin1String("phone"))
        return phoneAvailable;
    return false;
}

bool ContactStatus::channelEligible(const QString &channel) const
{
    if (!channelAllowed(channel))
        return false;
    // Several contacts may share a channel; an unconfirmed one does not hide a confirmed one after
    // it.
    for (const Contact &c : contacts) {
        if (c.channel == channel && c.confirmed())
            return true;
    }
    return false;
}

// Can be true while channelEligible("email") is false, when the service has e-mail codes switched
// off.
bool ContactStatus::emailConfirmed() const
{
    for (const Contact &c : contacts) {
        if (c.channel == QLatin1String("email") && c.confirmed())
            return true;
    }
    return false;
}

bool channelEligible(const std::optional<ContactStatus> &status, const QString &channel)
{
    // The test on the left must stay first: it keeps an empty optional from being dereferenced.
    return status && status->channelEligible(channel);
}
