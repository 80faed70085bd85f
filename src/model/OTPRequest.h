#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The answer of POST "/auth/otp/start": the code request to confirm later.
struct OTPRequest
{
    QString id;      // sent back with the code
    double expires = 0; // seconds since 1970
    QString message; // the service's note, shown through the text lookup

    static OTPRequest fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const OTPRequest &) const = default;
};
