#include "TestMain.h"

#include "platform/UserDefaults.h"
#include "ui/tour/WalletTour.h"
#include "ui/tour/WalletTourWiring.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The guided tour's steps, done flag, and the rules that start, move, close
// and stop it.
class TourTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;

    // A root view in miniature: the tour, its wiring, and the page the
    // store would show.
    struct Root {
        explicit Root(UserDefaults &defaults)
            : tour(defaults)
        {
            wiring.setTour(&tour);
            QObject::connect(&tour, &WalletTour::sectionRequested, &tour, [this](int s) {
                section = Section(s);
                wiring.setSection(section);
            });
        }
        void show(Section page)
        {
            section = page;
            wiring.setSection(page);
        }
        WalletTour tour;
        WalletTourWiring wiring;
        Section section = Section::home;
    };

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.conf")));
    }

    void key_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString()
                               << "wallet.tour.v1.e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        QTest::newRow("abc") << "abc"
                             << "wallet.tour.v1.ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        // UTF-8 bytes of the id, not UTF-16.
        QTest::newRow("non-ASCII") << QString::fromUtf8("é")
                                   << "wallet.tour.v1.4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c";
    }
    void key()
    {
        QFETCH(QString, uid);
        QFETCH(QString, key);
        QCOMPARE(WalletTour::key(uid), key);
        QCOMPARE(WalletTour::key(uid).size(), 79);
    }

    void steps()
    {
        const auto &steps = WalletTourStep::all();
        QCOMPARE(steps.size(), 13);
        QStringList targets;
        for (const auto &s : steps)
            targets << s.target;
        QCOMPARE(targets, QStringList({"navigation", "balance", "funds", "steam", "playstation", "catalogue",
                                       "accounts", "history", "notifications", "plans", "contacts", "feedback",
                                       "tour-replay"}));
        QCOMPARE(steps.at(10).section, Section::settings);
        QCOMPARE(steps.at(12).title, QStringLiteral("Всё готово к следующей игре"));
    }

    void moveClamps_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::newRow("next") << 0 << 1 << 1;
        QTest::newRow("+1 at step 13") << 12 << 1 << 12;
        QTest::newRow("-1 at step 1") << 0 << -1 << 0;
        QTest::newRow("far below") << 3 << -20 << 0;
        QTest::newRow("idle stays idle") << -1 << 1 << -1;
    }
    void moveClamps()
    {
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(int, index);
        WalletTour tour(*m_defaults);
        if (start >= 0) {
            tour.begin(QStringLiteral("u1"), Section::home);
            tour.move(start);
        }
        QSignalSpy changed(&tour, &WalletTour::indexChanged);
        tour.move(count);
        QCOMPARE(tour.index(), index);
        // Published even when the value stays.
        QCOMPARE(changed.count(), start >= 0 ? 1 : 0);
        QCOMPARE(tour.step().has_value(), index >= 0);
    }

    // Skipping at step 1 and finishing at step 13 both write the flag and
    // return to the page the tour started from.
    void closeWritesTheFlag_data()
    {
        QTest::addColumn<int>("at");
        QTest::newRow("skip at step 1") << 0;
        QTest::newRow("done at step 13") << 12;
    }
    void closeWritesTheFlag()
    {
        QFETCH(int, at);
        Root root(*m_defaults);
        root.show(Section::history);
        root.tour.begin(QStringLiteral("u1"), Section::history);
        root.tour.advance(at);
        QCOMPARE(root.section, WalletTourStep::all().at(at).section);
        root.tour.close();
        QVERIFY(!root.tour.running());
        QCOMPARE(root.section, Section::history);
        QCOMPARE(m_defaults->value(WalletTour::key(QStringLiteral("u1"))), QVariant(true));
        QVERIFY(!m_defaults->contains(WalletTour::key(QStringLiteral("u2"))));
    }

    void closeWithoutOwner()
    {
        Root root(*m_defaults);
        root.tour.begin(QStringLiteral("u1"), Section::plans);
        root.tour.dropOwner();
        root.tour.begin(QString(), Section::plans);
        root.tour.close();
        QCOMPARE(root.section, Section::plans);
        QVERIFY(!m_defaults->contains(WalletTour::key(QString())));
    }

    // Automatic start: once per customer per run, never over a done flag,
    // only while ready; each change of readiness shows the step's page again.
    void automaticStart()
    {
        Root root(*m_defaults);
        root.show(Section::plans);
        root.wiring.setUserId(QStringLiteral("u1"));
        root.wiring.appear();
        QVERIFY(!root.tour.running()); // not ready yet
        root.wiring.setReady(true);
        QCOMPARE(root.tour.index(), 0);
        QCOMPARE(root.tour.owner(), QStringLiteral("u1"));
        QCOMPARE(root.section, Section::home);
        QCOMPARE(root.tour.original(), Section::plans);

        root.tour.advance(3); // the Steam page
        root.show(Section::history);
        root.wiring.setReady(false); // an action runs: the tour goes on...
        QCOMPARE(root.tour.index(), 3);
        QCOMPARE(root.section, Section::steam); // ...on its own page
        root.wiring.setReady(true);
        QCOMPARE(root.tour.index(), 3);
    }

    void noStartOverDoneFlag()
    {
        m_defaults->setValue(WalletTour::key(QStringLiteral("u1")), true);
        Root root(*m_defaults);
        root.wiring.setUserId(QStringLiteral("u1"));
        root.wiring.setReady(true);
        root.wiring.appear();
        QVERIFY(!root.tour.running());
        // The replay ignores the flag.
        root.tour.begin(QStringLiteral("u1"), Section::settings);
        QVERIFY(root.tour.running());
    }

    // Stopped by a sheet, a confirmation or a change of customer: nothing
    // written, the page stays, and no second automatic start in this run.
    void stops_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("sheet") << "modal";
        QTest::newRow("confirmation") << "confirmation";
        QTest::newRow("other customer") << "user";
        QTest::newRow("sign-out") << "signout";
    }
    void stops()
    {
        QFETCH(QString, cause);
        Root root(*m_defaults);
        root.wiring.setUserId(QStringLiteral("u1"));
        root.wiring.setReady(true);
        root.wiring.appear();
        root.tour.advance(7); // history
        QCOMPARE(root.section, Section::history);

        if (cause == QLatin1String("modal"))
            root.wiring.setHasModal(true);
        else if (cause == QLatin1String("confirmation"))
            root.wiring.setNeedsRunConfirmation(true);
        else if (cause == QLatin1String("user"))
            root.wiring.setUserId(QStringLiteral("u2"));
        else
            root.wiring.setUserId(QString());
        QVERIFY(!root.tour.running());
        QCOMPARE(root.section, Section::history);
        QVERIFY(!m_defaults->contains(WalletTour::key(QStringLiteral("u1"))));
        const bool customerChanged = cause == QLatin1String("user") || cause == QLatin1String("signout");
        QCOMPARE(root.tour.owner().isEmpty(), customerChanged);

        // Readiness comes back: u1 is not offered again in this run.
        root.wiring.setHasModal(false);
        root.wiring.setNeedsRunConfirmation(false);
        root.wiring.setReady(false);
        root.wiring.setUserId(QStringLiteral("u1"));
        root.wiring.setReady(true);
        QVERIFY(!root.tour.running());

        // The next launch offers it again: no flag was written.
        Root next(*m_defaults);
        next.wiring.setUserId(QStringLiteral("u1"));
        next.wiring.setReady(true);
        next.wiring.appear();
        QCOMPARE(next.tour.index(), 0);
    }

    // Two customers one after the other each get their own tour and flag.
    void twoCustomers()
    {
        Root root(*m_defaults);
        root.wiring.setUserId(QStringLiteral("u1"));
        root.wiring.setReady(true);
        root.wiring.appear();
        root.tour.close();
        root.wiring.setReady(false);
        root.wiring.setUserId(QStringLiteral("u2"));
        root.wiring.setReady(true);
        QCOMPARE(root.tour.owner(), QStringLiteral("u2"));
        QCOMPARE(root.tour.index(), 0);
        root.tour.close();
        QVERIFY(m_defaults->boolean(WalletTour::key(QStringLiteral("u1"))));
        QVERIFY(m_defaults->boolean(WalletTour::key(QStringLiteral("u2"))));
    }

    // The same customer signing in again keeps the running tour.
    void sameOwnerKeepsTheTour()
    {
        Root root(*m_defaults);
        root.wiring.setUserId(QStringLiteral("u1"));
        root.wiring.setReady(true);
        root.wiring.appear();
        root.tour.stop();
        root.tour.begin(QStringLiteral("u1"), Section::settings); // replay
        root.wiring.setUserId(QStringLiteral("u1"));
        QVERIFY(root.tour.running());
    }
};

WALLET_TEST_GUILESS_MAIN(TourTest)
#include "tst_tour.moc"
