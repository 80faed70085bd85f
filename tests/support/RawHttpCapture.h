#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

// A loopback HTTP endpoint that keeps the exact bytes of every request head
// and body it receives and answers each with one fixed response. For checks
// a server's parser would hide (it trims and percent-decodes header values).
//     RawHttpCapture capture;
//     QVERIFY(capture.listen());
//     ... send to capture.baseUrl() ...
//     QVERIFY(capture.requests().first().head.contains("\r\nAuthorization: Bearer \r\n"));
class RawHttpCapture : public QObject
{
public:
    struct Request {
        QByteArray head; // request line and headers, up to and with the blank line
        QByteArray body;
        // The raw value of a header as sent (case-insensitive name), or a
        // null QByteArray when it was not sent.
        QByteArray header(const QByteArray &name) const;
    };

    explicit RawHttpCapture(QObject *parent = nullptr);
    bool listen();
    QString baseUrl() const;
    // The answer to every request; a complete HTTP response without
    // Content-Length is given one.
    void setResponse(int status, const QByteArray &body, const QByteArray &contentType = "application/json");
    // Announce the whole body's length but send only its first bytes, then
    // close the connection: an answer cut short.
    void setCutAfter(int bodyBytes) { m_cutAfter = bodyBytes; }
    QList<Request> requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QByteArray m_status = "200 OK";
    QByteArray m_body = "{}";
    QByteArray m_contentType = "application/json";
    QList<Request> m_requests;
    int m_cutAfter = -1;
};
