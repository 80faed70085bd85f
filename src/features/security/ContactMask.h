#pragma once

#include <QString>

// A contact of the account as it shows while the run is not confirmed: enough
// for the customer to know where a code goes, too little for anyone else to
// learn the address or the number. The whole contact goes only in requests.
//     maskedContact(u"email"_s, u"ilya@example.com"_s)   // "i***@example.com"
//     maskedContact(u"phone"_s, u"+79001234567"_s)        // "+7 *** ***-45-67"
// E-mail: the first character of the local part, "***", the whole domain.
// Phone: the country code (after a "+"), the rest masked but for the last
// four digits, grouped as "45-67". Another channel is masked as its text
// looks (an "@" makes it an address, else a number).
QString maskedContact(const QString &channel, const QString &target);
