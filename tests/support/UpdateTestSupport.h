#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// What the update tests share: a test certificate authority for HTTPS on
// loopback, the service double serving a folder of releases over TLS, release
// archives written entry by entry (hostile ones too), signed with the test
// key, and bundles to update.

// A certificate authority and a server certificate for 127.0.0.1, made with
// the openssl program in folder; the authority is added to this process's
// default TLS configuration by trustAuthority().
struct TestTls {
    QString authority;
    QString certificate;
    QString key;
    bool make(const QString &folder);
    void trustAuthority() const;
};

// The service double over HTTPS, serving updates.xml and downloads/ from a folder.
class UpdateDouble
{
public:
    ~UpdateDouble();
    bool start(const QString &updatesFolder, const TestTls &tls);
    int port() const { return m_port; }
    // "https://127.0.0.1:<port>"
    QString origin() const;
    // Paths of the requests it received, in order.
    QStringList requestedPaths();
    void clearRequests();
    // The answer to the next request for path (the double's own) waits until
    // openGate(gate).
    void holdNext(const QString &path, const QString &gate);
    void openGate(const QString &gate);
    // Every request for path is answered with status (and no body) until
    // clearAnswers(); only the next `times` ones when times is given.
    void answerWith(const QString &path, int status, int times = -1);
    void clearAnswers();

private:
    QByteArray control(const QByteArray &method, const QString &path, const QByteArray &sent = {});
    QProcess m_process;
    int m_port = 0;
};

struct ArchiveEntry {
    enum Kind { file, folder, link, hardlink, device, pipe };
    QByteArray name;
    Kind kind = file;
    QByteArray data;   // file contents
    QByteArray target; // link or hard link target
    int mode = 0644;
};

// A release archive: pax tar compressed with zstd. False when it cannot be written.
bool writeArchive(const QString &path, const QList<ArchiveEntry> &entries);
// The entries of a bundle: bundle.json and its program, the update driver
// unless another is given.
QList<ArchiveEntry> bundleEntries(const QString &version, const QString &build,
                                  const QString &identifier = QStringLiteral("com.velmorrant.wallet"),
                                  const QByteArray &program = {});

// The test key pair (tests/tools/update-test-key.*): the public key as base64
// text, and a signature of a file made with the signing tool.
QString testPublicKey();
QString signWithTestKey(const QString &path);

// One release of the feed.
struct FeedRelease {
    QString version;
    QString build;
    QString url;
    quint64 length = 0;
    QString signature;
    bool informationOnly = false;
};
QByteArray feedXml(const QList<FeedRelease> &releases);

// The entries with the list of their files and folders in bundle.json, as a
// release is made (unless it has a list already).
QList<ArchiveEntry> listFiles(QList<ArchiveEntry> entries);
// Writes the archive of entries (listFiles()) to
// <updates>/downloads/VELMORRANT-Dodazu-<version>-x86_64.tar.zst, signs it
// and returns its feed entry with the address on origin.
FeedRelease publishRelease(const QString &updates, const QString &origin, const QString &version,
                           const QString &build, const QList<ArchiveEntry> &entries);
bool writeFeed(const QString &updates, const QList<FeedRelease> &releases);

// One build's tree at path, as a release archive holds it: version and
// build, the update driver as its program and fillers extra small files,
// all listed in its bundle.json.
bool makeTree(const QString &path, const QString &version, const QString &build, int fillers = 0);
// A bundle at path laid out as an install lays it out, with such a tree of
// version and build in place (builds/current, and the links at its top).
bool makeBundle(const QString &path, const QString &version, const QString &build, int fillers = 0);
// Such a tree in the bundle's builds/, not in place (a build on trial).
// Returns its path ("" when it cannot be made).
QString addTree(const QString &bundle, const QString &version, const QString &build, int fillers = 0);
// The tree in place in bundle, through its link: <bundle>/builds/current.
QString inPlace(const QString &bundle);
// What a holding folder holds, sorted, a uuid in a name written "*", and
// for each bundle in it (a folder with builds/) what the bundle holds: "name"
// for anything, "name=build" for a folder with an identity, "name -> target"
// for a link; the links at a bundle's top that reach the same entry of the
// tree in place are not shown. For example
//     Wallet/builds/100-*=100
//     Wallet/builds/101-*=101
//     Wallet/builds/current -> 101-*
QStringList holderState(const QString &holder);
// A holding folder with the bundle Wallet at build and nothing else, as
// holderState() shows it.
QStringList installedAt(const QString &build);
// The state with a tree of build added to the bundle Wallet, sorted.
QStringList withTree(QStringList state, const QString &build);
// Every item under root: relative path -> type, mode and contents (or target).
QMap<QString, QByteArray> treeManifest(const QString &root);
// The names in folder, hidden ones included.
QStringList folderEntries(const QString &folder);

// The desktop's keyring whose unlock prompt waits for the customer, standing
// in on a D-Bus of its own (tests/tools/secret_prompt_double.cpp): it holds
// one locked item of the wallet's, unlocked only when the test answers the
// prompt a program asked for.
class KeyringPrompt
{
public:
    ~KeyringPrompt();
    // Its bus and the keyring on it, with the item of account holding secret.
    bool start(const QString &account, const QByteArray &secret);
    // DBUS_SESSION_BUS_ADDRESS for the programs that read the item.
    QString busAddress() const { return m_address; }
    // Until a program has asked the prompt to show (false after timeoutMs).
    bool waitForPrompt(int timeoutMs);
    // Answers the prompt: the item is unlocked.
    bool answer(int timeoutMs);

private:
    bool waitFor(const QByteArray &line, int timeoutMs);
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
    QByteArray m_said;
};
