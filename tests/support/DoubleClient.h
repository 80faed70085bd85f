#pragma once

#include "ServiceDouble.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QString>

// Requests to the service double as a client sends them, for the tests of
// the double itself: synchronous, redirects not followed, no cookies kept.
//     DoubleClient client(service);
//     const auto answer = client.post(u"/v1/quote"_s, {{u"login"_s, ...}});
//     QCOMPARE(answer.status, 200);
class DoubleClient
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Answer {
        int status = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        QHash<QByteArray, QByteArray> headers; // names in lower case

        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        QJsonObject object() const;
        QJsonArray array() const;
        QString code() const { return object().value(QStringLiteral("code")).toString(); }
    };

    explicit DoubleClient(ServiceDouble &service);

    Answer send(const QByteArray &method, const QString &target, const Headers &headers = {}, const QByteArray &body = {});
    // Signed in with the bearer token and the run id runId(), as JSON.
    Answer get(const QString &target, const QByteArray &token = "token-1");
    Answer post(const QString &target, const QJsonObject &body, const QByteArray &token = "token-1");
    Answer postRaw(const QString &target, const QByteArray &body, const QByteArray &token = "token-1");

    // The run id the signed-in requests carry; other runs for tests of runs.
    static QByteArray runId(char digit = 'a') { return QByteArray(64, digit); }
    static Headers signedIn(const QByteArray &token, const QByteArray &run = runId());

private:
    ServiceDouble &m_service;
    QNetworkAccessManager m_manager;
};
