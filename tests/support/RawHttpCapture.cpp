#include "RawHttpCapture.h"

#include <QTcpSocket>

QByteArray RawHttpCapture::Request::header(const QByteArray &name) const
{
    const QList<QByteArray> lines = head.split('\n');
    for (QByteArray line : lines.mid(1)) {
        if (line.endsWith('\r'))
            line.chop(1);
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0) {
            QByteArray value = line.mid(colon + 1);
            if (value.startsWith(' '))
                value.remove(0, 1);
            return value.isNull() ? QByteArray("") : value;
        }
    }
    return {};
}

RawHttpCapture::RawHttpCapture(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                Request request;
                request.head = buffer->left(end + 4);
                const QByteArray length = request.header("Content-Length");
                const int size = length.isNull() ? 0 : length.toInt();
                if (buffer->size() < end + 4 + size)
                    return;
                request.body = buffer->mid(end + 4, size);
                buffer->remove(0, end + 4 + size);
                m_requests.append(request);
                const QByteArray body = m_cutAfter >= 0 ? m_body.left(m_cutAfter) : m_body;
                socket->write("HTTP/1.1 " + m_status + "\r\nContent-Type: " + m_contentType + "\r\nContent-Length: "
                              + QByteArray::number(m_body.size()) + "\r\n\r\n" + body);
                if (m_cutAfter >= 0)
                    socket->disconnectFromHost();
            });
        }
    });
}

bool RawHttpCapture::listen()
{
    return m_server.listen(QHostAddress::LocalHost);
}

QString RawHttpCapture::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void RawHttpCapture::setResponse(int status, const QByteArray &body, const QByteArray &contentType)
{
    m_status = QByteArray::number(status) + " Status";
    m_body = body;
    m_contentType = contentType;
}
