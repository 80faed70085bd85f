#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// An X display of a test's own (Xvfb), so that nothing another test shows
// covers what this one reads off the screen. Its framebuffer is a file
// (Xvfb -fbdir) that grab() reads, with no X connection of the test's own.
//     PrivateDisplay display;
//     QVERIFY(display.start());
//     environment.insert(u"DISPLAY"_s, display.name());
//     const QImage screen = display.grab();
class PrivateDisplay
{
public:
    PrivateDisplay() = default;
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    // With authority (an Xauthority file), only clients that show its
    // cookie may connect.
    bool start(int width = 1920, int height = 1200, const QString &authority = {});
    // ":<number>"; empty until started.
    QString name() const { return m_name; }
    // The screen as it is now; a null image when the framebuffer cannot be read.
    QImage grab() const;

private:
    QTemporaryDir m_folder;
    QProcess m_server;
    QString m_name;
};
