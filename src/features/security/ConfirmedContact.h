#pragma once

#include "model/ContactStatus.h"

#include <optional>

// A code can reach the customer: a confirmed contact on a channel the
// service allows ("email" needs emailAvailable, any other phoneAvailable).
inline bool hasConfirmedContact(const std::optional<ContactStatus> &status)
{
    if (!status)
        return false;
    for (const ContactStatus::Contact &contact : status->contacts) {
        if (contact.confirmed() && status->channelAllowed(contact.channel))
            return true;
    }
    return false;
}
