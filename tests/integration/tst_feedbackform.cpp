// The feedback form with the real store against the service double: the
// send rule and the message limit in characters, the body, the receipt, the
// request key across retries and edits, and the attachments chosen or
// pasted.
#include "FakeFileChooser.h"
#include "StoreRig.h"
#include "TestMain.h"
#include "features/account/FeedbackAttachments.h"
#include "features/account/FeedbackViewModel.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "store/WalletStore.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QMimeData>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;

// Drives a FeedbackViewModel through sends of a real store to the service double, and compares
// what the form shows with what the double received and filed. A case signs in, builds its own
// view model, fills it, sends, waits for the store to fall idle and then reads the recorded
// bodies. Answers and gates that a case needs must be set before the send they are meant for. The
// rig and the temporary folder serve the whole run: the rig is reset before each case, while files
// written to the folder stay.
class FeedbackFormTest : public QObject
{
    Q_OBJECT
    StoreRig m_rig;
    // Cases reuse names such as a.txt here; file() opens with truncation, so a leftover of another
    // size does no harm.
    QTemporaryDir m_dir;

    WalletStore &store() { return m_rig.store(); }

    void signIn()
    {
        m_rig.signedInAccount();
        // A confirmed run: the receipt's notice is shown, not held back.
        m_rig.confirmRun(false);
        QVERIFY(m_rig.startStore());
        // The signed-in user has to survive the stop, which the next line checks; later sends
        // still go through this same store.
        store().stop();
        QVERIFY(store().user());
        m_rig.service.clearRequests();
    }

    // True means only that the store fell idle within the time limit, not that the send succeeded,
    // so callers check the error and the receipt themselves. qWaitFor tests its condition before
    // waiting, so this belongs after a call that has made the store busy.
    bool finished()
    {
        const bool done = QTest::qWaitFor([&] { return !store().busy(); }, WalletTestMain::waitMs);
        m_rig.settle();
        return done;
    }

    // Bodies of the attempts in the order the double recorded them, including those whose answer
    // was lost or was an error. Compare with filed(), which counts what the service kept.
    QList<QJsonObject> sent()
    {
        QList<QJsonObject> out;
        for (const ServiceDouble::Request &request : m_rig.requestsTo(u"/v1/feedback"_s))
            out.append(request.json().toObject());
        return out;
    }

    // Asks the double for its stored tickets. A retry under the same key adds a body to sent() but
    // no ticket here.
    qsizetype filed() { return m_rig.service.control("GET", u"/__double/feedback"_s).toArray().size(); }

    // Writes a file of exactly this many bytes and returns its path, or an empty string when it
    // cannot be opened. The QFile closes as the function returns, so the full size is on disk
    // before the view model reads it.
    QString file(const QString &name, qsizetype bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(QByteArray(bytes, 'x'));
        return path;
    }

    // Turns the end of addChosen() into a flag that a plain test function can wait for. The
    // coroutine starts at once and runs to its first suspension inside the call. It holds raw
    // pointers, so the view model and the flag must outlive it.
    static QCoro::Task<void> waitForChosen(FeedbackViewModel *vm, FileChoice choice, bool *done)
    {
        QCoro::Task<void> adding = vm->addChosen(std::move(choice));
        co_await std::move(adding);
        *done = true;
    }

    // Chooses these files and waits for their reading.
    void choose(FeedbackViewModel &vm, const QStringList &paths)
    {
        bool done = false;
        waitForChosen(&vm, FileChoice{FileChoice::Outcome::Chosen, paths}, &done);
        QVERIFY(QTest::qWaitFor([&] { return done; }, WalletTestMain::waitMs));
        // The reading mark must be gone by the time addChosen() ends, because a paste is ignored
        // while it is set.
        QVERIFY(!vm.reading());
    }

    // Sets the answer to the next feedback POST. With drop the customer's side gets no answer, yet
    // the double has taken the request in: editAfterALostAnswer() relies on the key being known
    // there afterwards.
    void program(int status, const QByteArray &body, bool drop = false)
    {
        ServiceDouble::Answer answer;
        answer.path = u"/v1/feedback"_s;
        answer.method = u"POST"_s;
        answer.status = status;
        answer.body = body;
        answer.hold = drop;
        answer.drop = drop;
        // Used up by one request, so the attempt after it meets the double's own behaviour unless
        // program() is called again.
        answer.times = 1;
        m_rig.service.program(answer);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_rig.open());
    }
    void init() { m_rig.reset(); }

    void sendRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("sendable");
        // The counter takes the text as typed, while the minimum looks past outer spaces: ten
        // spaces show 10 but leave nothing to send.
        QTest::newRow("ten spaces") << QString(10, u' ') << QString(10, u' ') << u"10"_s << false;
        // 2 + 10 + 2 characters give a counter of 14; without the outer spaces exactly the minimum
        // of 10 remains.
        QTest::newRow("ten letters in spaces") << u"  жалоба тут  "_s << u"  жалоба тут  "_s << u"14"_s << true;
        // The thumb with its skin tone is two code points and four UTF-16 units but counts as one
        // character, so 9 + 1 reaches the minimum. QString::size() would give 13.
        QTest::newRow("nine and a toned thumb") << u"ещёчутьок👍🏽"_s << u"ещёчутьок👍🏽"_s << u"10"_s << true;
        QTest::newRow("6 000 pasted") << QString(6000, u'я') << QString(5000, u'я') << u"5000"_s << true;
        // The cut falls between whole characters: 5,000 of them stay, which is 20,000 UTF-16
        // units, and no emoji is split.
        QTest::newRow("5 001 emoji") << u"👍🏽"_s.repeated(5001) << u"👍🏽"_s.repeated(5000) << u"5000"_s << true;
    }

    void sendRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, count);
        QFETCH(bool, sendable);
        signIn();
        FeedbackViewModel vm;
        vm.setMessage(typed);
        QCOMPARE(vm.message(), kept);
        // The count goes in as plain digits, "5000", while the limit's "5 000" is part of the
        // localized text.
        QCOMPARE(vm.counterText(), L("От 10 до 5 000 символов · {0}/5 000", count));
        QCOMPARE(vm.canSend(), sendable);
    }

    void sendWithoutAttachments()
    {
        signIn();
        FeedbackViewModel vm;
        // The default differs from the kind chosen below, so the body check proves that the choice
        // was sent.
        QCOMPARE(vm.kind(), u"complaint"_s);
        // The key exists before the first send, as a UUID in capitals without braces.
        QVERIFY(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s).match(vm.requestKey()).hasMatch());
        vm.setKind(u"suggestion"_s);
        vm.setMessage(u"  Добавьте тёмную тему  "_s);
        vm.send();
        QVERIFY(finished());
        QCOMPARE(store().error(), QString());
        const QList<QJsonObject> bodies = sent();
        QCOMPARE(bodies.size(), 1);
        const QJsonObject body = bodies[0];
        // QJsonObject returns its keys sorted, hence the alphabetical list. The exact comparison
        // also fails when a field is added to the body.
        QCOMPARE(body.keys(), (QStringList{u"attachments"_s, u"idempotency"_s, u"kind"_s, u"language"_s, u"message"_s,
                                           u"platform"_s, u"version"_s}));
        QCOMPARE(body[u"attachments"_s].toArray(), QJsonArray());
        QCOMPARE(body[u"idempotency"_s].toString(), vm.requestKey());
        QCOMPARE(body[u"kind"_s].toString(), u"suggestion"_s);
        // Outer spaces are ignored only by the send rule; the message itself travels as typed.
        QCOMPARE(body[u"message"_s].toString(), u"  Добавьте тёмную тему  "_s);
        QCOMPARE(body[u"platform"_s].toString(), u"linux"_s);
        QCOMPARE(body[u"language"_s].toString(), WalletLocalization::instance().language());
        QVERIFY(!body[u"version"_s].toString().isEmpty());
        QVERIFY(vm.hasReceipt());
        QVERIFY(vm.receiptNumber().contains(u"DZ-"_s));
        QVERIFY(vm.receiptNote().startsWith(L("Обращение сохранено в админке. Уведомления администратору поставлены в очередь; повторно отправлять не нужно.")));
        QCOMPARE(vm.receiptSymbol(), u"clock"_s);
        QVERIFY(!vm.canSend()); // the same sheet never sends again

        // The key outlives the successful send and changes with reset(), which makes the next form
        // a new request.
        const QString key = vm.requestKey();
        vm.reset();
        QVERIFY(!vm.hasReceipt());
        QCOMPARE(vm.message(), QString());
        QCOMPARE(vm.kind(), u"complaint"_s);
        QVERIFY(vm.requestKey() != key);
    }

    // The sheet goes while its send is on its way (it closes when the
    // session locks): the receipt that comes later is told as a notice.
    void aReceiptAfterTheSheetWentIsANotice()
    {
        signIn();
        // The ticket number is made by the double, so the expected notice is built from the last
        // ticket it filed.
        const auto lastTicket = [this] {
            const QJsonArray received = m_rig.service.control("GET", u"/__double/feedback"_s).toArray();
            return received.isEmpty() ? QString() : received.last().toObject().value(u"id"_s).toString();
        };
        FeedbackViewModel vm;
        vm.setMessage(u"Не приходит код на почту"_s);
        // The gate keeps the answer back until openGate(), so closed() is certain to fall between
        // the send and its answer.
        m_rig.service.holdNext(u"/v1/feedback"_s, u"feedback"_s, u"POST"_s);
        vm.send();
        QTRY_VERIFY(vm.sending());
        vm.closed();
        m_rig.service.openGate(u"feedback"_s);
        QVERIFY(finished());
        QVERIFY(!vm.sending());
        QCOMPARE(store().error(), QString());
        // Closing the sheet did not cancel the send: the ticket was filed all the same.
        QCOMPARE(filed(), 1);
        QCOMPARE(store().toast(), L("Обращение отправлено. Номер обращения: {0}", lastTicket()));

        // Shown again before the answer: the new form stays, the notice tells.
        store().setToast(QString());
        m_rig.service.holdNext(u"/v1/feedback"_s, u"feedback-again"_s, u"POST"_s);
        vm.reset();
        vm.setMessage(u"Ещё одно сообщение в поддержку"_s);
        vm.send();
        QTRY_VERIFY(vm.sending());
        vm.closed();
        vm.reset();
        QVERIFY(vm.sending()); // the first presentation's send still holds it
        m_rig.service.openGate(u"feedback-again"_s);
        QVERIFY(finished());
        QVERIFY(!vm.sending());
        QVERIFY(!vm.hasReceipt());
        QCOMPARE(filed(), 2);
        QCOMPARE(store().toast(), L("Обращение отправлено. Номер обращения: {0}", lastTicket()));
    }

    void receiptNotes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("note");
        QTest::newRow("accepted") << QByteArray(R"({"id":"DZ-9","status":"ACCEPTED"})") << u"checkmark.circle.fill"_s
                                  << L("Сообщение передано почтовому сервису для доставки в поддержку.");
        // The symbol is the same clock as in sendWithoutAttachments(), but the note differs, so
        // the symbol alone does not tell the two states apart.
        QTest::newRow("queued in lower case") << QByteArray(R"({"id":"DZ-9","status":"queued"})") << u"clock"_s
                                              << L("Пока не удалось подтвердить доставку. Не отправляйте сообщение повторно; сохраните номер обращения.");
    }

    void receiptNotes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, symbol);
        QFETCH(QString, note);
        signIn();
        FeedbackViewModel vm;
        vm.setMessage(u"Не открывается оплата"_s);
        program(200, answer);
        vm.send();
        QVERIFY(finished());
        QCOMPARE(vm.receiptSymbol(), symbol);
        QCOMPARE(vm.receiptNote(), note);
        QCOMPARE(vm.receiptNumber(), L("Номер обращения: {0}", u"DZ-9"_s));
    }

    // The answer is lost on the way: the retry of the same request goes
    // under the same key, and support gets it once.
    void retryKeepsTheKey()
    {
        signIn();
        FeedbackViewModel vm;
        vm.setMessage(u"Steam не пополнился, помогите"_s);
        program(200, {}, true);
        vm.send();
        QVERIFY(finished());
        QVERIFY(!store().error().isEmpty());
        QVERIFY(!vm.hasReceipt());
        // A failed send leaves the form sendable, so the retry needs no edit and no reset.
        QVERIFY(vm.canSend());
        vm.send();
        QVERIFY(finished());
        QVERIFY(vm.hasReceipt());
        const QList<QJsonObject> bodies = sent();
        QCOMPARE(bodies.size(), 2);
        // The whole body has to match, not just the key: the service refuses a known key that
        // comes with another body.
        QCOMPARE(bodies[1], bodies[0]);
        QCOMPARE(filed(), 1);
    }

    // An answer without "status" fails the send; the form stays and the
    // retry carries the same key.
    void answerWithoutStatus()
    {
        signIn();
        FeedbackViewModel vm;
        vm.setMessage(u"Steam не пополнился, помогите"_s);
        // A ticket number alone is not enough for a receipt.
        program(200, R"({"id":"DZ-1"})");
        vm.send();
        QVERIFY(finished());
        QVERIFY(!store().error().isEmpty());
        QVERIFY(!vm.hasReceipt());
        vm.send();
        QVERIFY(finished());
        QVERIFY(vm.hasReceipt());
        const QList<QJsonObject> bodies = sent();
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies[1][u"idempotency"_s], bodies[0][u"idempotency"_s]);
    }

    // After the service refused a request, an edited one is a new request
    // under a new key; a retry unchanged keeps the key.
    void editAfterARefusalRenewsTheKey()
    {
        signIn();
        FeedbackViewModel vm;
        vm.setMessage(u"Steam не пополнился, помогите"_s);
        program(500, R"({"error":"Сервис недоступен","code":"internal"})");
        vm.send();
        QVERIFY(finished());
        // Programmed again because the first refusal was used up by the first send.
        program(500, R"({"error":"Сервис недоступен","code":"internal"})");
        vm.send();
        QVERIFY(finished());
        vm.setMessage(u"Steam не пополнился, заказ вчера"_s);
        vm.send();
        QVERIFY(finished());
        QVERIFY(vm.hasReceipt());
        const QList<QJsonObject> bodies = sent();
        QCOMPARE(bodies.size(), 3);
        // With keys A and B the three attempts go A, A, B: the unchanged retry keeps A, and the
        // edit after the refusal brings B.
        QCOMPARE(bodies[1][u"idempotency"_s], bodies[0][u"idempotency"_s]);
        QVERIFY(bodies[2][u"idempotency"_s] != bodies[1][u"idempotency"_s]);
    }

    // The first attempt reached the service but its answer was lost; the
    // customer then edits. The service refuses the key for the other body,
    // and the next attempt goes under a new key instead of failing forever.
    void editAfterALostAnswer()
    {
        signIn();
        FeedbackViewModel vm;
        vm.setMessage(u"Steam не пополнился, помогите"_s);
        program(200, {}, true);
        vm.send();
        QVERIFY(finished());
        vm.setMessage(u"Steam не пополнился, заказ вчера"_s);
        // No answer came to the first attempt, so the edit alone does not renew the key here,
        // unlike after a refusal. This send is the one the service turns down.
        vm.send();
        QVERIFY(finished());
        QVERIFY(!vm.hasReceipt());
        QVERIFY(!store().error().isEmpty());
        vm.send();
        QVERIFY(finished());
        QVERIFY(vm.hasReceipt());
        const QList<QJsonObject> bodies = sent();
        QCOMPARE(bodies.size(), 3);
        // The attempts go A with the old text, A with the edited text, then B with the edited
        // text; only the last one yields a receipt.
        QCOMPARE(bodies[1][u"idempotency"_s], bodies[0][u"idempotency"_s]);
        QVERIFY(bodies[2][u"idempotency"_s] != bodies[0][u"idempotency"_s]);
        QCOMPARE(bodies[2][u"message"_s].toString(), u"Steam не пополнился, заказ вчера"_s);
    }

    void chosenFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qsizetype>("bytes"); // -1: a folder
        QTest::addColumn<bool>("accepted");
        QTest::newRow("PDF in capitals") << u"REPORT.PDF"_s << qsizetype(100) << true;
        // The limit is inclusive: 2,097,152 bytes pass and 2,097,153 do not.
        QTest::newRow("2 MiB") << u"big.log"_s << qsizetype(2 * 1024 * 1024) << true;
        QTest::newRow("2 MiB and a byte") << u"bigger.log"_s << qsizetype(2 * 1024 * 1024 + 1) << false;
        QTest::newRow("empty") << u"empty.txt"_s << qsizetype(0) << false;
        QTest::newRow("no extension") << u"README"_s << qsizetype(10) << false;
        // The name has an extension, so this row is not refused for the reason that README is.
        QTest::newRow("a folder") << u"shots.png"_s << qsizetype(-1) << false;
    }

    void chosenFiles()
    {
        QFETCH(QString, name);
        QFETCH(qsizetype, bytes);
        QFETCH(bool, accepted);
        signIn();
        FeedbackViewModel vm;
        QString path;
        if (bytes < 0) {
            path = m_dir.filePath(name);
            QVERIFY(QDir().mkpath(path));
        } else {
            path = file(name, bytes);
        }
        choose(vm, {path});
        QCOMPARE(vm.files().size(), accepted ? 1 : 0);
        // Size, emptiness, a missing extension and a folder all give the same failure text.
        QCOMPARE(vm.fileError(), accepted ? QString() : FeedbackAttachments::attachFailureText());
        if (accepted)
            QCOMPARE(vm.files()[0].name, name);
    }

    void attachmentsTravelAsBase64()
    {
        signIn();
        FeedbackViewModel vm;
        choose(vm, {file(u"a.txt"_s, 3), file(u"b.log"_s, 5)});
        QCOMPARE(vm.files().size(), 2);
        // A third and a fourth at once: refused before anything is read.
        choose(vm, {file(u"c.txt"_s, 1), file(u"d.txt"_s, 1)});
        // Two listed and two chosen would make four, over the limit of three. The choice is
        // refused as a whole; c.txt is not taken to fill the last place.
        QCOMPARE(vm.fileError(), FeedbackAttachments::tooManyText());
        QCOMPARE(vm.files().size(), 2);
        vm.setMessage(u"Логи во вложении, посмотрите"_s);
        vm.send();
        QVERIFY(finished());
        QVERIFY(vm.hasReceipt());
        const QJsonArray attachments = sent()[0][u"attachments"_s].toArray();
        QCOMPARE(attachments.size(), 2);
        // The three bytes "xxx" encode to "eHh4". Comparing the whole object also shows that an
        // attachment carries just a name and its data.
        QCOMPARE(attachments[0].toObject(), (QJsonObject{{u"name"_s, u"a.txt"_s}, {u"data"_s, u"eHh4"_s}}));
        QCOMPARE(attachments[1][u"name"_s].toString(), u"b.log"_s);
    }

    void pastedImages()
    {
        signIn();
        FeedbackViewModel vm;
        choose(vm, {file(u"scan.pdf"_s, 10)});
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QMimeData mime;
        mime.setImageData(image);
        vm.pasteFrom(&mime);
        QCOMPARE(vm.files().size(), 2);
        // The number is the picture's place in the list, counting files of any kind: scan.pdf is
        // first, so the picture is 2.
        QCOMPARE(vm.files()[1].name, u"photo-2.png"_s);
        // The raw image is encoded on pasting; these are the first bytes of the PNG signature.
        QVERIFY(vm.files()[1].data.startsWith("\x89PNG"));
        QCOMPARE(vm.fileError(), QString());

        QMimeData text;
        text.setText(u"не картинка"_s);
        vm.pasteFrom(&text);
        QCOMPARE(vm.fileError(), FeedbackAttachments::attachFailureText());
        QCOMPARE(vm.files().size(), 2);

        // Removal goes by the id that fileRows() gives out, not by the index.
        vm.remove(vm.fileRows()[0].toMap()[u"id"_s].toString());
        QCOMPARE(vm.files().size(), 1);
        QCOMPARE(vm.fileError(), FeedbackAttachments::attachFailureText()); // removal leaves the line
        vm.pasteFrom(&mime);
        vm.pasteFrom(&mime);
        QCOMPARE(vm.files().size(), 3);
        // One file was left after the removal and two pastes followed, so the last is third in the
        // list and named photo-3.
        QCOMPARE(vm.files()[2].name, u"photo-3.png"_s);
        vm.pasteFrom(&mime);
        QCOMPARE(vm.fileError(), FeedbackAttachments::tooManyText());
    }

    // The chooser goes with its sheet (the lock and an account change close
    // the sheet): nothing is picked for a form nobody sees, and the next
    // presentation can choose again.
    void theChooserClosesWithTheSheet()
    {
        signIn();
        // Nothing hands the fake to the view model, so it has to exist before chooseFiles() is
        // called.
        FakeFileChooser chooser;
        FeedbackViewModel vm;
        vm.chooseFiles();
        QVERIFY(chooser.isOpen());
        vm.closed();
        QTRY_VERIFY(!chooser.isOpen());
        QVERIFY(vm.files().isEmpty());
        // A chooser closed along with its sheet counts as no choice, not as a failed attachment.
        QCOMPARE(vm.fileError(), QString());

        vm.reset();
        chooser.queueChosen({file(u"after.txt"_s, 3)});
        vm.chooseFiles();
        QTRY_COMPARE(vm.files().size(), 1);
        // One question was closed and one answered: the unanswered first one does not block the
        // second.
        QCOMPARE(chooser.questions().size(), 2);
    }

    // Chosen files were admitted against the list as it was when the chooser
    // answered: a picture pasted while they are read is not added, and the
    // list never passes three.
    void nothingIsPastedWhileChosenFilesAreRead()
    {
        signIn();
        FeedbackViewModel vm;
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QMimeData mime;
        mime.setImageData(image);
        // The reading waits in the pool's queue until the paste is done.
        QThreadPool *pool = QThreadPool::globalInstance();
        // The global pool is shared with the rest of the process, so its size is put back below.
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        QSemaphore release;
        // Occupies the only thread, so a reading started next stays queued until the semaphore is
        // released.
        pool->start([&release] { release.acquire(); });
        bool done = false;
        const QStringList three{file(u"a.txt"_s, 3), file(u"b.txt"_s, 3), file(u"c.txt"_s, 3)};
        waitForChosen(&vm, FileChoice{FileChoice::Outcome::Chosen, three}, &done);
        // Kept in a variable and checked later: a QVERIFY here could return while the pool's
        // thread still waits on the local semaphore.
        const bool reading = vm.reading();
        vm.pasteFrom(&mime);
        release.release();
        pool->setMaxThreadCount(threads);
        QVERIFY(reading);
        QVERIFY(QTest::qWaitFor([&] { return done; }, WalletTestMain::waitMs));
        // The list was still empty at the paste; had the picture been taken, 1 + 3 would have
        // passed the limit.
        QCOMPARE(vm.files().size(), 3);
        QCOMPARE(vm.files()[2].name, u"c.txt"_s);
        // The paste made during the reading is ignored without a message; the same paste below,
        // after the reading, reports the full list.
        QCOMPARE(vm.fileError(), QString());
        vm.pasteFrom(&mime);
        QCOMPARE(vm.files().size(), 3);
        QCOMPARE(vm.fileError(), FeedbackAttachments::tooManyText());
    }
};

WALLET_TEST_MAIN(FeedbackFormTest)
#include "tst_feedbackform.moc"
