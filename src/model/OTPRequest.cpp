/*
 * Reads a code request from JSON and writes it back under the same three member names, which both
 * functions must keep in step.
 */
#include "model/OTPRequest.h"

#include "model/Json.h"

OTPRequest OTPRequest::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "OTPRequest");
    OTPRequest o;
    o.id = r.text("id");
    o.expires = r.time("expires");
    o.message = r.text("message");
    return o;
}

QJsonObject OTPRequest::toJson() const
{
    return Json::Writer().set("id", id).set("expires", expires).set("message", message).object();
}
