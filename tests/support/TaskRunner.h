#pragma once

#include <QCoro/QCoroTask>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>

// A task whose value is not wanted, as WalletStore::perform takes one.
//     store.perform([&] { return withoutValue(Checkout::run(&store, route, fields)); });
template<typename T>
QCoro::Task<void> withoutValue(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// Runs a QCoro task from a test and keeps its result or its failure.
// (QCoro::waitFor never returns when the task throws.)
//     Pending<WalletIdentityResponse> call(store.request<WalletIdentityResponse>(u"/auth/me"_s, u"GET"_s));
//     QVERIFY(call.wait());
//     QVERIFY(call.failedWith<WalletClientError>());
template<typename T>
class Pending
{
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    struct Outcome {
        std::optional<Value> value;
        std::exception_ptr error;
        bool done = false;
    };

    static QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<Outcome> outcome)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                outcome->value = true;
            } else {
                outcome->value = co_await std::move(task);
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }

public:
    explicit Pending(QCoro::Task<T> task)
        : m_outcome(std::make_shared<Outcome>())
    {
        capture(std::move(task), m_outcome);
    }

    bool done() const { return m_outcome->done; }
    // Runs the event loop until the task ends; false on time-out.
    bool wait(int timeoutMs = 20000) const
    {
        const auto outcome = m_outcome;
        return QTest::qWaitFor([outcome] { return outcome->done; }, timeoutMs);
    }
    bool succeeded() const { return m_outcome->done && !m_outcome->error; }
    std::exception_ptr error() const { return m_outcome->error; }
    // The result (rethrows the failure).
    const Value &value() const
    {
        if (m_outcome->error)
            std::rethrow_exception(m_outcome->error);
        return *m_outcome->value;
    }
    // The failure as E, or nullptr when it failed otherwise or succeeded.
    template<typename E>
    const E *failure() const
    {
        if (!m_outcome->error)
            return nullptr;
        try {
            std::rethrow_exception(m_outcome->error);
        } catch (const E &e) {
            return &e; // the exception object lives as long as the stored exception_ptr
        } catch (...) {
        }
        return nullptr;
    }
    template<typename E>
    bool failedWith() const
    {
        return failure<E>() != nullptr;
    }
    // How the task ended, for failure messages.
    QByteArray outcome() const
    {
        if (!m_outcome->done)
            return "still running";
        if (!m_outcome->error)
            return "succeeded";
        try {
            std::rethrow_exception(m_outcome->error);
        } catch (const std::exception &e) {
            return QByteArray("failed: ") + typeid(e).name() + " " + e.what();
        } catch (...) {
        }
        return "failed with a non-standard exception";
    }

private:
    std::shared_ptr<Outcome> m_outcome;
};

// Runs task to its end and returns the Pending holding its outcome.
template<typename T>
Pending<T> runTask(QCoro::Task<T> task, int timeoutMs = 20000)
{
    Pending<T> pending(std::move(task));
    pending.wait(timeoutMs);
    return pending;
}

template<typename T>
Pending<T> runTask(Pending<T> pending, int timeoutMs = 20000)
{
    pending.wait(timeoutMs);
    return pending;
}
