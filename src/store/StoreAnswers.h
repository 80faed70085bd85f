#pragma once

#include "model/Json.h"

#include <QMap>

// Small answers of the service that only the store reads.

// POST "/auth/deletion": the proof to send back to "/auth/deletion/confirm".
struct DeletionProof
{
    QString confirmation;

    static DeletionProof fromJson(const QJsonValue &value)
    {
        const Json::Reader r(value, "DeletionProof");
        return DeletionProof{r.text("confirmation")};
    }
    QJsonObject toJson() const { return Json::Writer().set("confirmation", confirmation).object(); }
};

// POST "/v1/notifications/preferences" (optional answer); "ok" is not examined.
struct NoticePreferenceResult
{
    bool ok = false;

    static NoticePreferenceResult fromJson(const QJsonValue &value)
    {
        const Json::Reader r(value, "NoticePreferenceResult");
        return NoticePreferenceResult{r.flag("ok")};
    }
};

// POST "/auth/pin/lock" (optional answer); "ok" is not examined.
struct LockResult
{
    bool ok = false;

    static LockResult fromJson(const QJsonValue &value)
    {
        const Json::Reader r(value, "LockResult");
        return LockResult{r.flag("ok")};
    }
};
