// ctest: run-serial
// The file chooser on Qt Quick Dialogs in a real window: a question opens a
// FileDialog, the customer's answer comes back as local paths.
#include "TaskRunner.h"
#include "TestMain.h"
#include "WindowFixture.h"

#include "platform/QuickFileChooser.h"

#include <QDir>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class FileChooserTest : public QObject
{
    Q_OBJECT

    WindowFixture m_ui;
    QQmlEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    QTemporaryDir m_home;

    // The dialog's own controls live in the window's overlay.
    QQuickItem *dialogItem(const QString &name) { return m_ui.find(name); }

    // A button of the dialog by its text (the dialog's buttons carry no
    // object or accessible name of their own).
    QQuickItem *dialogButton(const QString &text, QQuickItem *from = nullptr)
    {
        if (!from)
            from = m_window->contentItem();
        if (from->inherits("QQuickAbstractButton") && from->property("text").toString() == text && from->isVisible())
            return from;
        for (QQuickItem *child : from->childItems()) {
            if (QQuickItem *found = dialogButton(text, child))
                return found;
        }
        return nullptr;
    }

    QObject *waitForDialog(QuickFileChooser &chooser)
    {
        if (!QTest::qWaitFor([&] { return chooser.currentDialog() && chooser.currentDialog()->property("visible").toBool(); }, WalletTestMain::waitMs))
            return nullptr;
        return chooser.currentDialog();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The dialog starts in the documents folder: a private one.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(m_home.filePath(u"Documents"_s)));
        QVERIFY(QDir(m_home.path()).mkdir(u"Documents"_s));
        QVERIFY(m_ui.loadData("import QtQuick\nWindow { width: 900; height: 700; visible: true; color: \"#f4f1ea\" }\n"));
        m_engine = m_ui.engine();
        m_window = m_ui.window();
    }

    // One window for all: the warnings of each case are checked after it.
    void cleanup() { m_ui.checkWarnings(); }
    void cleanupTestCase() { m_ui.close(); }

    void savingProposesTheNameAndReturnsThePath()
    {
        QuickFileChooser chooser(m_engine, m_window);
        Pending<FileChoice> asked(chooser.saveFile({u"Экспорт CSV"_s, u"Dodazu-operations.csv"_s, {u"CSV (*.csv)"_s}, u"Сохранить"_s, u"Отмена"_s}));
        QObject *dialog = waitForDialog(chooser);
        QVERIFY(dialog);
        QCOMPARE(dialog->property("fileMode").toInt(), 2);
        // The caller asks before replacing a file; a desktop dialog must not too.
        QCOMPARE(dialog->property("options").toInt() & 0x4, 0x4);
        QCOMPARE(dialog->property("title").toString(), u"Экспорт CSV"_s);
        QCOMPARE(dialog->property("nameFilters").toStringList(), QStringList{u"CSV (*.csv)"_s});
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(dialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(folder + u"/Dodazu-operations.csv"_s));

        // A second question while one is open fails at once.
        const auto second = runTask(chooser.openFiles({}));
        QCOMPARE(second.value().outcome, FileChoice::Outcome::Failed);

        // The customer types another name and presses the accept button.
        auto *name = dialogItem(u"fileNameTextField"_s);
        QVERIFY(name && isShown(name));
        QVERIFY(m_ui.click(name));
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        m_ui.type(u"мои операции.csv"_s);
        QVERIFY(m_ui.shot(u"file-chooser-save"_s));
        QVERIFY(dialogButton(u"Отмена"_s));
        QQuickItem *save = dialogButton(u"Сохранить"_s);
        QVERIFY(save);
        QVERIFY(m_ui.click(save));
        QVERIFY(asked.wait(5000));
        QCOMPARE(asked.value().outcome, FileChoice::Outcome::Chosen);
        QCOMPARE(asked.value().paths, QStringList{folder + u"/мои операции.csv"_s});
        QTRY_VERIFY(!chooser.currentDialog());
    }

    void closingIsACancellation()
    {
        QuickFileChooser chooser(m_engine, m_window);
        Pending<FileChoice> asked(chooser.openFiles({u"Прикрепить"_s, {u"Images (*.png *.jpg)"_s}, true, {}, {}}));
        QObject *dialog = waitForDialog(chooser);
        QVERIFY(dialog);
        QCOMPARE(dialog->property("fileMode").toInt(), 1);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(asked.wait(5000));
        QCOMPARE(asked.value().outcome, FileChoice::Outcome::Cancelled);
        QVERIFY(asked.value().paths.isEmpty());
    }

    void chosenFilesComeBackInOrder()
    {
        QTemporaryDir dir;
        for (const char *name : {"b.png", "a.pdf"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QuickFileChooser chooser(m_engine, m_window);
        Pending<FileChoice> asked(chooser.openFiles({}));
        QObject *dialog = waitForDialog(chooser);
        QVERIFY(dialog);
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(dir.path()));
        // The customer picks a.pdf in the list (folders and names sorted) and opens it.
        QQuickItem *first = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (first = dialogItem(u"fileDialogDelegate0"_s)) && first->height() > 0; }, WalletTestMain::waitMs));
        QVERIFY(m_ui.click(first));
        QVERIFY(m_ui.shot(u"file-chooser-open"_s));
        QQuickItem *open = dialogButton(u"Open"_s);
        QVERIFY(open);
        QVERIFY(m_ui.click(open));
        QVERIFY(asked.wait(5000));
        QCOMPARE(asked.value().outcome, FileChoice::Outcome::Chosen);
        QCOMPARE(asked.value().paths, QStringList{dir.filePath(u"a.pdf"_s)});
    }

    void theChooserGoingAwayEndsTheQuestion()
    {
        auto chooser = std::make_unique<QuickFileChooser>(m_engine, m_window);
        Pending<FileChoice> asked(chooser->saveFile({}));
        QVERIFY(waitForDialog(*chooser));
        chooser.reset();
        QVERIFY(asked.wait(5000));
        QCOMPARE(asked.value().outcome, FileChoice::Outcome::Cancelled);
    }

    // The caller cancels (the window locks): the dialog closes, the
    // question ends as a cancellation, and the next one opens as ever. A
    // token cancelled before asking opens nothing.
    void aCancelledQuestionClosesTheDialog()
    {
        QuickFileChooser chooser(m_engine, m_window);
        const CancelToken cancel = CancelToken::make();
        Pending<FileChoice> asked(chooser.saveFile({u"Экспорт CSV"_s, u"Dodazu-operations.csv"_s, {}, {}, {}}, cancel));
        QPointer<QObject> dialog = waitForDialog(chooser);
        QVERIFY(dialog);
        cancel.cancel();
        QVERIFY(asked.wait(5000));
        QCOMPARE(asked.value().outcome, FileChoice::Outcome::Cancelled);
        QVERIFY(!chooser.currentDialog());
        QTRY_VERIFY(!dialog || !dialog->property("visible").toBool());
        QTRY_VERIFY(!dialogButton(u"Save"_s));

        QCOMPARE(runTask(chooser.openFiles({}, cancel)).value().outcome, FileChoice::Outcome::Cancelled);
        QVERIFY(!chooser.currentDialog());
        Pending<FileChoice> next(chooser.openFiles({}));
        QVERIFY(waitForDialog(chooser));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(next.wait(5000));
        QCOMPARE(next.value().outcome, FileChoice::Outcome::Cancelled);
    }

    void callersTextsInArabic()
    {
        // The caller's texts in Arabic on the dialog's buttons.
        QuickFileChooser chooser(m_engine, m_window);
        Pending<FileChoice> asked(chooser.saveFile({u"تصدير CSV"_s, u"Dodazu-operations.csv"_s, {u"CSV (*.csv)"_s}, u"حفظ"_s, u"إلغاء"_s}));
        QVERIFY(waitForDialog(chooser));
        QQuickItem *save = dialogButton(u"حفظ"_s);
        QQuickItem *cancel = dialogButton(u"إلغاء"_s);
        QVERIFY(save && cancel);
        QVERIFY(m_ui.shot(u"file-chooser-save-ar"_s));
        QVERIFY(m_ui.click(cancel));
        QVERIFY(asked.wait(5000));
        QCOMPARE(asked.value().outcome, FileChoice::Outcome::Cancelled);
    }

    void withoutAWindowItFails()
    {
        QuickFileChooser chooser(m_engine, nullptr);
        QCOMPARE(runTask(chooser.saveFile({})).value().outcome, FileChoice::Outcome::Failed);
    }
};

WALLET_TEST_MAIN(FileChooserTest)
#include "tst_filechooser.moc"
