#pragma once

#include "store/WalletClientError.h"
#include "store/WalletTransport.h"

#include <QLoggingCategory>
#include <QString>
#include <exception>

// What a failure is, read once from the exception that carries it. Every
// place that decides by the kind of a failure (silent on a cancellation,
// the re-confirmation on a reauthRequired, dropping a payment intent after a
// refusal, the text to show) asks this one classification.
//     std::exception_ptr failure = ...;       // from a catch (...) block
//     const WalletFailure what = WalletFailure::of(failure);
//     if (what.isCancellation()) return;
// A failure the customer is rightly not shown goes to the log of the module
// that dropped it, in one line, and a cancellation to none:
//     } catch (...) {
//         logFailure(lcWalletStore, "the state refresh in the background", std::current_exception());
//     }
struct WalletFailure
{
    enum class Kind {
        None,        // no failure at all (a null exception_ptr)
        Cancelled,   // CancelledError: silent to the customer
        Client,      // WalletClientError: clientKind, text, status, code below
        Transport,   // TransportError: transportKind below
        Other,       // decoding, encoding and anything else
    };

    Kind kind = Kind::None;
    WalletClientError::Kind clientKind = WalletClientError::Kind::Message;
    QString text;     // the carried text (Client)
    int status = 0;   // the HTTP status of the error answer (Client; 0 when decided locally)
    QString code;     // the service's "code" (Client)
    TransportError::Kind transportKind = TransportError::Kind::Other;
    // The path of the request that failed, without its query (Client,
    // Transport; empty for a failure decided before any request).
    QString requestPath;
    // The exception's type (Other), for the log.
    QString typeName;
    // The service answered in 2xx, but the answer did not read (Other,
    // UndecodableAnswer): what was asked for was done.
    bool answeredInSuccess = false;

    static WalletFailure of(std::exception_ptr failure);

    bool isCancellation() const { return kind == Kind::Cancelled; }
    bool isReauthRequired() const { return kind == Kind::Client && clientKind == WalletClientError::Kind::ReauthRequired; }
    bool isQuoteRejected() const { return kind == Kind::Client && clientKind == WalletClientError::Kind::QuoteRejected; }
    // The service did not answer, or not in a way that says anything (a
    // transport failure, an answer that does not read, 5xx, 408, 429): it
    // is tried again by itself. A refusal or a 401 says something to the
    // customer.
    bool isOutOfReach() const;

    // What the answer to a submission sent under an idempotency key (an
    // order, a deposit, a subscription, a balance return) proves about what
    // the service made under that key. The service keeps the first answer to
    // a key and replays it to the same key and body, so:
    //   - Made: an answer in 2xx, also one whose body does not read;
    //   - NotMade: a rejected quote (409 with a quote code), a 400 (sent
    //     again: one with the service's code, not a page of a gateway), or a
    //     409 with a business code: the service's refusal of what the
    //     submission asks, replayed or not;
    //   - InDoubt: everything else. A transport failure, a time-out, a 5xx,
    //     a 409 about a request still in progress (or with no code), a
    //     cancellation: the first request may exist.
    // The first send of a fresh key differs in the rest of 4xx (401, 403
    // with a re-confirmation demand too, 404, 408, 422, 425, 429 …) and in
    // 409: nothing can exist under a key that never left before, so it is
    // the service's refusal of that request (NotMade; a 409 about a request
    // in progress aside). Sent again, the same answers prove nothing of the
    // first request (a gateway's 403, a session gone, the key already used):
    // InDoubt; of 409 only the service's documented business refusals
    // (businessRefusals) prove that nothing was made, any other code may be
    // a concurrency answer about an order still completing. A failure
    // decided here before anything was sent (status 0) makes nothing on a
    // first send and learns nothing again.
    enum class Proof { Made, NotMade, InDoubt };
    enum class Sending { First, Again };
    Proof proof(Sending sending) const;
    // A 409 that speaks of the key or of a request still being worked on
    // (no code, a code with "in_progress", a code of "idempotency…"), not
    // a refusal of the business of the request.
    bool isInProgress() const;
    // The 409 codes by which the service refuses the business of a
    // submission whatever its key: "plan_active" (a paid plan still runs).
    static const QStringList &businessRefusals();

    // The text for the failure: the carried text of a WalletClientError (an
    // empty one too), the no-connection text for a transport failure, the
    // general text for anything else.
    QString customerMessage() const;
    // text, then the service's own words as a paragraph of their own (after
    // an empty line) where the failure is an answer of the service that
    // carried some; text alone otherwise. Where it is shown, each paragraph
    // is translated apart (NoticePresenter).
    QString withOwnWords(const QString &text) const;
    // What the error card shows: customerMessage(), or the general text when
    // that is empty, so that a failure never passes for "no error".
    QString shownText() const;

    // The failure for the log, in one line: its kind, the HTTP status, the
    // service's code, the request's path and the transport kind, each where
    // it has one ("kind=client status=503 code=\"busy\" path=/v1/state").
    // Never the carried text, which may repeat what the customer typed.
    QString logSummary() const;
    // Writes "<action>: <logSummary()>" as a warning under category;
    // nothing for a cancellation or no failure.
    void log(QMessageLogger::CategoryFunction category, const char *action) const;
};

// WalletFailure::of(failure), logged under category (see WalletFailure::log).
WalletFailure logFailure(QMessageLogger::CategoryFunction category, const char *action, std::exception_ptr failure);
