/*
 * Keeps one running instance per user and lets later starts hand their command to it. Start finds
 * a private folder (or else an abstract socket name) and, while holding a lock file, either
 * connects to a listener, which makes it the Second role, or listens itself as First. The first
 * instance accepts connections through a socket notifier, refuses peers of other users, reads
 * newline-ended lines and emits one signal per command, writing "ok" after each. A second start
 * sends one line with Send and waits for that "ok" within a deadline. InstanceMessageLine and
 * ParseInstanceMessage are the two ends of the line format.
 */
#include "platform/SingleInstance.h"

#include "common/Exception.h"
#include "common/ExtUtils.h"
#include "common/Win1252.h"
#include "platform/RuntimeFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// This is the only reply to a recognised command. Send fails unless it reads exactly this word
// followed by a newline.
const char* const Acknowledgement = "ok";

// The protocol: each command is one line holding its word.
struct TCommandWord {
    TInstanceCommand Command;
    const char* Word;
};
// Both directions use this table: InstanceMessageLine maps a command to its word, and
// ParseInstanceMessage maps a word back. A command left out of it would produce an empty line.
const TCommandWord CommandWords[] = {
    {TInstanceCommand::Open, "open"},
    {TInstanceCommand::Search, "search"},
    {TInstanceCommand::LookUp, "lookup"},
};

// The longest line is a "lookup" with its text and token, each byte percent-encoded at worst;
// a longer line is not ours and is dropped unread.
const qint64 MaxLineLength = 16 + 3 * (MaxLookUpTextBytes + MaxActivationTokenBytes);
// This is how long a start waits for its connection to a listening instance before it calls that
// instance stuck.
const int ProbeTimeoutMs = 2000;
// The lock is held across the probe, which alone may take ProbeTimeoutMs, so this wait is longer
// than that.
const int LockTimeoutMs = 10000;
// Connections taken per wake-up, so a flood of them cannot freeze the window.
const int AcceptBatch = 64;
// After a failed accept, the notifier stays off this long, so a lasting error does not spin the
// event loop.
const int AcceptRetryMs = 500;

[[noreturn]] void Fail(const QString& text) {
    throw Exception(QStringToAnsi(text));
}

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The user the process at the other end of a local socket runs as.
std::optional<uid_t> PeerUser(int descriptor) {
    // SO_PEERCRED gives the peer's credentials from when it connected or listened. A failure gives
    // nullopt, which never equals geteuid(), so every caller treats it as another user.
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

// A socket name starting with "@" lives in the abstract namespace: no file, no permissions,
// and gone with the process that holds it. Its address has the exact length of its name.
bool IsAbstract(const QString& path) {
    return path.startsWith('@');
}

socklen_t LocalAddress(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(IsAbstract(path) ? path.mid(1) : path);
    address = {};
    address.sun_family = AF_UNIX;
    const size_t start = IsAbstract(path) ? 1 : 0; // the abstract name follows a NUL
    // The bound is ">=" because the zeroed address must keep a terminating zero for a path. With a
    // 108-byte sun_path, a 107-byte path fits and a 108-byte path fails; an abstract name also
    // needs its leading NUL.
    if (start + static_cast<size_t>(name.size()) >= sizeof(address.sun_path))
        Fail("Cannot listen at " + path + ": the name is too long for a local socket");
    std::memcpy(address.sun_path + start, name.constData(), name.size());
    // An abstract address is matched by its exact length, so trailing zeros would become part of
    // the name. For example, "@lorewick-1000" gives offsetof(sun_path) + 1 + 13.
    return IsAbstract(path) ? socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())
                            : socklen_t(sizeof(address));
}

QString LockFailure(QLockFile::LockError error) {
    switch (error) {
    case QLockFile::LockFailedError:
        return "another start holds it";
    case QLockFile::PermissionError:
        return "the folder cannot be written";
    default:
        return "unknown error";
    }
}

// Written when it goes out of scope, so the sender is answered also when handling failed.
class TAcknowledgeOnExit {
public:
    explicit TAcknowledgeOnExit(QLocalSocket* socket) : FSocket(socket) {}
    // The destructor runs during unwinding too, so "ok" is written even when a handler of the
    // emitted signal throws.
    ~TAcknowledgeOnExit() {
        FSocket->write(QByteArray(Acknowledgement) + '\n');
        FSocket->flush();
    }

private:
    QLocalSocket* FSocket;
};

// The first `limit` bytes of `text`'s UTF-8, never ending inside a character.
QByteArray CutUtf8(const QString& text, int limit) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= limit)
        return bytes;
    bytes.truncate(limit);
    // Example: "aé" is 61 C3 A9; with a limit of 2 it keeps 61 C3, no continuation byte ends it,
    // and the lead C3 is then chopped, leaving "a".
    while (!bytes.isEmpty() && (static_cast<unsigned char>(bytes.back()) & 0xC0) == 0x80)
        bytes.chop(1); // continuation bytes of a cut character
    if (!bytes.isEmpty() && (static_cast<unsigned char>(bytes.back()) & 0x80))
        bytes.chop(1); // its lead byte
    return bytes;
}

} // namespace

QByteArray InstanceMessageLine(const TInstanceMessage& message) {
    QByteArray line;
    for (const TCommandWord& entry : CommandWords)
        if (entry.Command == message.Command)
            line = entry.Word;
    // Percent-encoding turns spaces and newlines in the text and token into %20 and %0A, so the
    // line splits back into exactly three parts. For example, the text "a b" with the token "t"
    // gives "lookup a%20b t".
    if (message.Command == TInstanceCommand::LookUp)
        line += ' ' + CutUtf8(message.Text, MaxLookUpTextBytes).toPercentEncoding() + ' ' +
                message.ActivationToken.left(MaxActivationTokenBytes).toPercentEncoding();
    return line;
}

std::optional<TInstanceMessage> ParseInstanceMessage(const QByteArray& line) {
    // Splitting gives at least one part even for an empty line, and an empty first part matches no
    // word.
    const QList<QByteArray> parts = line.split(' ');
    for (const TCommandWord& entry : CommandWords) {
        if (parts.first() != entry.Word)
            continue;
        const bool carries = entry.Command == TInstanceCommand::LookUp;
        // Open and Search must stand alone on their line, and a lookup needs exactly a text and a
        // token. An empty text still passes, since "lookup  t" splits into three parts.
        if (parts.size() != (carries ? 3 : 1))
            return std::nullopt;
        TInstanceMessage message{entry.Command, {}, {}};
        if (carries) {
            message.Text = QString::fromUtf8(QByteArray::fromPercentEncoding(parts[1]));
            message.ActivationToken = QByteArray::fromPercentEncoding(parts[2]);
        }
        return message;
    }
    return std::nullopt;
}

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance() {
    // Only a listening instance owns a descriptor, a notifier and a socket name.
    if (FListener < 0)
        return;
    delete FNotifier;
    close(FListener);
    // A filesystem socket file outlives its descriptor, so it is removed here. An abstract name
    // has no file and vanishes with the descriptor.
    if (!IsAbstract(FPath))
        unlink(QFile::encodeName(FPath).constData());
}

QString TSingleInstance::SocketPath() {
    return RuntimeFolder() + "/" + InstanceName;
}

TSingleInstance::TRole TSingleInstance::Start() {
    QString failure;
    const std::optional<QString> found = FindRuntimeFolder(failure);
    if (!found)
        return StartAbstract(failure);
    const QString& folder = *found;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::cleanPath(runtime) != folder)
        Notice("XDG_RUNTIME_DIR (" + runtime +
               ") is not a folder of this user with mode 0700; using " + folder);
    const QString path = folder + "/" + InstanceName;
    // The lock spans both probing and listening, so two starts cannot both find nobody and both
    // bind. It is released when Start returns.
    QLockFile lock(path + ".lock");
    if (!lock.tryLock(LockTimeoutMs))
        Fail("Cannot take the start-up lock " + path + ".lock: " + LockFailure(lock.error()));
    if (ProbeRunningInstance(path))
        return TRole::Second;
    Listen(path);
    return TRole::First;
}

// Without a private folder the socket takes the abstract name "lorewick-<uid>". Anybody may
// take such a name first, so the peer's user is checked on both ends as always; binding is
// atomic, so of two simultaneous starts one listens and the other finds it.
TSingleInstance::TRole TSingleInstance::StartAbstract(const QString& failure) {
    const QString path = QString("@lorewick-%1").arg(geteuid());
    Notice("no private folder for the single-instance socket (" + failure + "); using " + path);
    try {
        // Two rounds cover a listener that ends between the steps: the bind finds the name taken,
        // the connect is then refused, and the second bind can succeed.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (TryListen(path))
                return TRole::First;
            if (ConnectAbstract(path))
                return TRole::Second;
        }
        Fail("Cannot listen at " + path + ": it is taken, and nobody answers there");
    } catch (const Exception& error) {
        // Every failure here, including those raised by TryListen and ConnectAbstract, leaves as
        // TNoInstanceSocket with the same message.
        throw TNoInstanceSocket(error.Message());
    }
}

// Connected to the instance listening at the abstract `path`: true; nobody there: false.
bool TSingleInstance::ConnectAbstract(const QString& path) {
    sockaddr_un address;
    const socklen_t length = LocalAddress(path, address);
    // The socket is non-blocking, so a listener with a full queue makes connect fail at once with
    // an error, instead of holding up this start.
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        Fail("Cannot connect to " + path + ": " + SystemReason(errno));
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        close(descriptor);
        if (error == ECONNREFUSED)
            return false;
        Fail("Lorewick is already running but cannot be reached at " + path + ": " +
             SystemReason(error));
    }
    const std::optional<uid_t> peer = PeerUser(descriptor);
    if (peer != geteuid()) {
        close(descriptor);
        Fail("The program listening at " + path + " runs as another user (" +
             (peer ? QString("uid %1").arg(*peer) : QString("unknown")) +
             "); Lorewick does not hand over to it");
    }
    // The QLocalSocket takes over the descriptor only on success; otherwise the descriptor is
    // closed here by hand.
    auto socket = std::make_unique<QLocalSocket>(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        close(descriptor);
        Fail("Cannot connect to " + path + ": " + socket->errorString());
    }
    FConnection = socket.release();
    return true;
}

bool TSingleInstance::ProbeRunningInstance(const QString& path) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    if (!socket->waitForConnected(ProbeTimeoutMs)) {
        // Still trying: its queue is full, as when it is stopped or flooded.
        if (socket->state() == QLocalSocket::ConnectingState)
            Fail(QString("Lorewick is already running but cannot be reached at %1 (no "
                         "connection within %2 seconds)")
                     .arg(path)
                     .arg(ProbeTimeoutMs / 1000.0));
        // A missing socket file means no instance is running. A file with no listener is removed,
        // because the later bind would otherwise fail with EADDRINUSE.
        switch (socket->error()) {
        case QLocalSocket::ServerNotFoundError:
            return false;
        case QLocalSocket::ConnectionRefusedError: // nobody listens: left by a crashed instance
            unlink(QFile::encodeName(path).constData());
            return false;
        default:
            Fail("Lorewick is already running but cannot be reached at " + path + ": " +
                 socket->errorString());
        }
    }
    const std::optional<uid_t> peer = PeerUser(socket->socketDescriptor());
    if (peer != geteuid())
        Fail("The program listening at " + path + " runs as another user (" +
             (peer ? QString("uid %1").arg(*peer) : QString("unknown")) +
             "); Lorewick does not hand over to it");
    // The socket gets a parent only after both checks pass, so on a failure unique_ptr deletes it.
    socket->setParent(this);
    FConnection = socket.release();
    return true;
}

void TSingleInstance::Listen(const QString& path) {
    // Start holds the lock and has just found nobody at this path, so a taken name here is an
    // error, not a second chance.
    if (!TryListen(path))
        Fail("Cannot listen at " + path + ": " + SystemReason(EADDRINUSE));
}

// False when the name is taken; any other failure raises.
bool TSingleInstance::TryListen(const QString& path) {
    sockaddr_un address;
    const socklen_t length = LocalAddress(path, address);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
        const int error = errno;
        if (listener >= 0)
            close(listener);
        if (error == EADDRINUSE)
            return false;
        Fail("Cannot listen at " + path + ": " + SystemReason(error));
    }
    // These fields are set only after bind and listen succeed, so the destructor unlinks only a
    // name this instance created.
    FListener = listener;
    FPath = path;
    FNotifier = new QSocketNotifier(listener, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSingleInstance::AcceptConnections);
    return true;
}

void TSingleInstance::AcceptConnections() {
    for (int i = 0; i < AcceptBatch; ++i) {
        const int descriptor = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            // The flag is cleared on a success, so a later run of failures gets its notice again.
            FAcceptFailing = false;
            Serve(descriptor);
        } else if (errno != EINTR && errno != ECONNABORTED) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                PauseAccepting(errno);
            return;
        }
    }
}

// Out of descriptors or memory (EMFILE, ENFILE, ENOBUFS, ENOMEM): the listening socket stays
// open, so later starts wait in its queue, and accepting resumes a moment later.
void TSingleInstance::PauseAccepting(int error) {
    if (!FAcceptFailing)
        Notice("cannot accept connections from other starts (" + SystemReason(error) +
               "); trying again");
    FAcceptFailing = true;
    // A read notifier keeps firing while connections wait in the queue, so it is turned off until
    // the retry timer turns it back on.
    FNotifier->setEnabled(false);
    QTimer::singleShot(AcceptRetryMs, this, [this] { FNotifier->setEnabled(true); });
}

void TSingleInstance::Serve(int descriptor) {
    const std::optional<uid_t> peer = PeerUser(descriptor);
    if (peer != geteuid()) {
        close(descriptor);
        // Only the first refused stranger is reported; later ones are closed silently.
        if (!FRefusedStranger)
            Notice(QString("refused a connection from another user (%1)")
                       .arg(peer ? QString("uid %1").arg(*peer) : QString("unknown")));
        FRefusedStranger = true;
        return;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        close(descriptor);
        delete socket;
        return;
    }
    FConnections.append(socket);
    // Going over MaxConnections drops the oldest connection still served.
    if (FConnections.size() > MaxConnections)
        Forget(FConnections.first());
    // The timer is a child of the socket, so it is deleted along with it.
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, this, [this, socket] { Forget(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Forget(socket); });
    // The idle timer restarts only after a complete line, so a peer that trickles partial bytes
    // still times out.
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
        if (ReadCommands(socket))
            idle->start(IdleTimeoutMs);
    });
    idle->start(IdleTimeoutMs);
    // Lines that can already be read are handled now; later data arrives through readyRead.
    ReadCommands(socket);
}

void TSingleInstance::Forget(QLocalSocket* socket) {
    // The timeout, a disconnect and an overflow can each call this for the same socket, but only
    // the first call aborts it and deletes it. A disconnected signal emitted by abort finds the
    // socket already removed.
    if (!FConnections.removeOne(socket))
        return;
    socket->abort();
    socket->deleteLater();
}

// True when the connection is still served and sent at least one complete line.
bool TSingleInstance::ReadCommands(QLocalSocket* socket) {
    bool complete = false;
    while (socket->canReadLine()) {
        // The extra byte lets a line of exactly MaxLineLength bytes plus its newline fit. Anything
        // longer comes back without the newline.
        QByteArray line = socket->readLine(MaxLineLength + 1);
        if (!line.endsWith('\n')) {
            Notice("dropped a connection sending an overlong line");
            Forget(socket);
            return false;
        }
        line.chop(1);
        complete = true;
        Dispatch(socket, line);
        if (!FConnections.contains(socket)) // pushed out while the command ran
            return false;
    }
    // A partial line already longer than any valid one is dropped now, rather than buffered until
    // its newline arrives.
    if (socket->bytesAvailable() > MaxLineLength) {
        Notice("dropped a connection sending an overlong line");
        Forget(socket);
        return false;
    }
    return complete;
}

void TSingleInstance::Dispatch(QLocalSocket* socket, const QByteArray& line) {
    const auto message = ParseInstanceMessage(line);
    // Unknown lines get no acknowledgement, so the sender waits until its deadline or until the
    // connection ends.
    if (!message) {
        Notice("ignored an unknown command from another start: " +
               QString::fromLatin1(line.toPercentEncoding()));
        return;
    }
    // It is declared before the switch, so "ok" is written after the signal's handlers have
    // returned or thrown.
    TAcknowledgeOnExit acknowledge(socket);
    switch (message->Command) {
    case TInstanceCommand::Open:
        emit OpenRequested();
        break;
    case TInstanceCommand::Search:
        emit SearchRequested();
        break;
    case TInstanceCommand::LookUp:
        emit LookUpRequested(message->Text, message->ActivationToken);
        break;
    }
}

int TSingleInstance::AnswerWaitMs() {
    bool given = false;
    const int wait = qEnvironmentVariableIntValue("LOREWICK_ANSWER_TIMEOUT_MS", &given);
    // For example, "0" gives no wait, while a negative value or one that is not a number falls
    // back to AnswerTimeoutMs.
    return given && wait >= 0 ? wait : AnswerTimeoutMs;
}

void TSingleInstance::Send(TInstanceCommand command, int timeoutMs) {
    Send(TInstanceMessage{command, {}, {}}, timeoutMs);
}

void TSingleInstance::Send(const TInstanceMessage& message, int timeoutMs) {
    // One deadline covers both writing and waiting, so timeoutMs bounds the whole exchange.
    const QDeadlineTimer deadline(timeoutMs);
    FConnection->write(InstanceMessageLine(message) + '\n');
    FConnection->waitForBytesWritten(deadline.remainingTime());
    // waitForReadyRead may return with only part of a line, so the loop waits until a whole line
    // can be read.
    while (!FConnection->canReadLine())
        if (!FConnection->waitForReadyRead(deadline.remainingTime())) {
            // A wait that fails before the deadline is reported as the connection having ended.
            if (deadline.hasExpired())
                Fail(QString("Lorewick is already running but does not answer (no answer within "
                             "%1 seconds)")
                         .arg(timeoutMs / 1000.0));
            Fail("Lorewick is already running but ended the connection without answering");
        }
    if (FConnection->readLine(MaxLineLength + 1) != QByteArray(Acknowledgement) + '\n')
        Fail("Lorewick is already running but gave an answer that is not \"ok\"");
}
