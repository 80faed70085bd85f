#include "StoreWriter.h"
#include "ServiceDouble.h"
#include "TaskRunner.h"
#include "TestMain.h"

#include "model/WalletUser.h"
#include "store/WalletClientError.h"
#include "store/WalletService.h"
#include "store/WalletStore.h"
#include "store/WalletTransport.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Answers every request with a head and then a body that keeps coming, in
// 64 KiB pieces, until the client goes away (or a safety cap is reached).
class EndlessAnswer : public QObject
{
public:
    QByteArray head;
    qint64 sent = 0;
    static constexpr qint64 cap = 256LL * 1024 * 1024;

    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answering").toBool())
                        return;
                    socket->setProperty("answering", true);
                    socket->write(head);
                    more(socket);
                });
                connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
                    if (socket->bytesToWrite() < 256 * 1024)
                        more(socket);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString baseUrl() const { return u"http://127.0.0.1:%1"_s.arg(m_server.serverPort()); }

private:
    void more(QTcpSocket *socket)
    {
        if (socket->state() != QAbstractSocket::ConnectedState || sent >= cap)
            return;
        const QByteArray piece(64 * 1024, 'a');
        if (head.contains("chunked"))
            socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        else
            socket->write(piece);
        sent += piece.size();
    }
    QTcpServer m_server;
};
} // namespace

// Answers are read up to a bound: one announced or arriving larger than
// WalletTransport::maximumAnswerBytes ends the send as a transport failure
// of its own kind, never repeated, and the customer sees the connection text.
class TransportLimitTest : public QObject
{
    Q_OBJECT

    ServiceDouble m_service;
    std::unique_ptr<WalletStore> m_store;

    Pending<TransportResponse> get(const QString &url)
    {
        PreparedRequest prepared;
        prepared.request = QNetworkRequest(QUrl(url));
        prepared.method = "GET";
        return Pending<TransportResponse>(WalletTransport::data(m_store->session(), prepared));
    }

    static QByteArray jsonText(qint64 size)
    {
        // A JSON text of exactly size bytes.
        return QByteArray(size, 'x').replace(0, 1, "\"").replace(size - 1, 1, "\"");
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void init()
    {
        m_service.reset();
        m_service.setRequireRunId(false);
        m_store = std::make_unique<WalletStore>();
    }
    void cleanup() { m_store.reset(); }

    // The double's programmed answers. They come uncompressed (the double
    // would compress them if asked, and Qt 6.4 cuts what unpacks past 4 MiB
    // short without a word), so the announced length is the size.
    void doubleAnswers_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the bound") << WalletTransport::maximumAnswerBytes << true;
        QTest::newRow("one byte past it") << WalletTransport::maximumAnswerBytes + 1 << false;
        QTest::newRow("far past it") << 3 * WalletTransport::maximumAnswerBytes << false;
    }
    void doubleAnswers()
    {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        ServiceDouble::Answer answer;
        answer.path = u"/v1/state"_s;
        answer.body = jsonText(size);
        m_service.program(answer);
        const auto call = get(m_service.baseUrl() + u"/v1/state"_s);
        QVERIFY(call.wait(30000));
        QCOMPARE(m_service.requests().first().header(u"Accept-Encoding"_s), u"identity"_s);
        if (read) {
            QVERIFY2(call.succeeded(), call.outcome().constData());
            QCOMPARE(call.value().body.size(), size);
            return;
        }
        const auto *failure = call.failure<TransportError>();
        QVERIFY2(failure, call.outcome().constData());
        QCOMPARE(failure->kind(), TransportError::Kind::AnswerTooLarge);
        QVERIFY(!failure->isConnectionFailure());
        // A read that failed this way is not sent again.
        QCOMPARE(m_service.requests().size(), 1);
    }

    // A body with no length (or a length that lies) is watched as it comes
    // and cut off soon after the bound, not read to its end.
    void endlessBody_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("no length, until the connection closes")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
        QTest::newRow("chunks without end")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
        QTest::newRow("a huge announced length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1073741824\r\n\r\n");
    }
    void endlessBody()
    {
        QFETCH(QByteArray, head);
        EndlessAnswer server;
        server.head = head;
        QVERIFY(server.listen());
        const auto call = get(server.baseUrl() + u"/v1/state"_s);
        QVERIFY(call.wait(30000));
        const auto *failure = call.failure<TransportError>();
        QVERIFY2(failure, call.outcome().constData());
        QCOMPARE(failure->kind(), TransportError::Kind::AnswerTooLarge);
        QVERIFY2(server.sent < 4 * WalletTransport::maximumAnswerBytes, QByteArray::number(server.sent).constData());
    }

    // Through the store's request: the customer is told what any transport
    // failure tells them, and the poll's state read is not repeated.
    void storeRequestShowsTheConnectionText()
    {
        WalletService::overrideBaseForTests(u"https://service.invalid"_s);
        const auto restore = qScopeGuard([] { WalletService::overrideBaseForTests({}); });
        m_service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
        StoreWriter(*m_store).setEndpoint(m_service.baseUrl());
        StoreWriter(*m_store).setUser(WalletUser{u"u1"_s, u"Анна"_s, u"anna@example.com"_s});
        StoreWriter(*m_store).setClientToken(u"token-1"_s);
        ServiceDouble::Answer answer;
        answer.path = u"/auth/me"_s;
        answer.body = QByteArray("{\"user\":{\"id\":\"u1\",\"email\":\"\",\"name\":\"")
            + QByteArray(WalletTransport::maximumAnswerBytes, 'a') + QByteArray("\"}}");
        m_service.program(answer);
        const auto call = runTask(m_store->request<WalletIdentityResponse>(u"/auth/me"_s, u"GET"_s, {}, {}, true, {}));
        const auto *failure = call.failure<TransportError>();
        QVERIFY2(failure, call.outcome().constData());
        QCOMPARE(failure->kind(), TransportError::Kind::AnswerTooLarge);
        QCOMPARE(WalletClientError::customerMessage(call.error()),
                 u"Не удалось связаться с Dodazu. Проверьте интернет и попробуйте снова."_s);
        QCOMPARE(m_service.requests().size(), 1);
    }
};

WALLET_TEST_GUILESS_MAIN(TransportLimitTest)
#include "tst_transportlimit.moc"
