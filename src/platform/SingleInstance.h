#pragma once
#include "common/Exception.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// The name of the instance's socket and the window class (X11 WM_CLASS) of its windows.
inline constexpr const char* InstanceName = "LOREWICK";

class QLocalSocket;
class QSocketNotifier;
class QWidget;

// What a later start of the program asks the running instance to do.
enum class TInstanceCommand { Open, Search, LookUp };

// A command with what it carries. "lookup" carries a text that the later start read itself
// (on Wayland only a focused program can read the selection) and, when the compositor gave
// it one, an xdg-activation token with which the running instance may raise its window.
struct TInstanceMessage {
    TInstanceCommand Command = TInstanceCommand::Open;
    QString Text;
    QByteArray ActivationToken;
};

// The most a "lookup" carries: bytes of UTF-8 text, bytes of token. Longer texts are cut by
// the sender; a card name is far shorter.
constexpr int MaxLookUpTextBytes = 1000;
constexpr int MaxActivationTokenBytes = 256;

// No socket at all can be had: there is no private folder, and the abstract name is another
// user's or cannot be bound. No instance can be reached and none can be made.
class TNoInstanceSocket : public Exception {
public:
    using Exception::Exception;
};

// One running instance per user. The first start listens on the local socket "LOREWICK" in
// the user's private runtime folder (platform/RuntimeFolder.h), or, when no such folder can
// be had, on the abstract socket "@lorewick-<uid>"; a later start finds it listening and
// hands its command over. Both ends check that the other one runs as the same
// user. The protocol is one command per line ("open", "search", "lookup TEXT TOKEN"), each
// answered by the line "ok" once the running instance has handled it; any other line is
// ignored.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class TRole { First, Second };

    // How long a later start waits for the running instance's answer.
    static constexpr int AnswerTimeoutMs = 10000;
    // AnswerTimeoutMs, or the milliseconds in LOREWICK_ANSWER_TIMEOUT_MS when that is set (the
    // tests of a stopped instance need not wait the full time).
    static int AnswerWaitMs();
    // A connection without a complete line for this long is dropped.
    static constexpr int IdleTimeoutMs = 3000;
    // Open connections at most; a newer one pushes out the oldest.
    static constexpr int MaxConnections = 16;

    explicit TSingleInstance(QObject* parent = nullptr);
    ~TSingleInstance() override;

    // Decides this process's role under a per-user lock, so two simultaneous starts cannot
    // both become the first: a live instance of this user makes this one the second; a socket
    // left by a crashed instance is removed and this one starts listening. Throws an
    // Exception saying why when the running instance can be neither reached nor replaced.
    TRole Start();
    // Second role only: sends the command over the connection found by Start and waits for
    // the acknowledgement. Throws an Exception when none arrives within `timeoutMs`.
    void Send(TInstanceCommand command, int timeoutMs = AnswerWaitMs());
    void Send(const TInstanceMessage& message, int timeoutMs = AnswerWaitMs());

    // The socket in RuntimeFolder().
    static QString SocketPath();

signals:
    void OpenRequested();
    void SearchRequested();
    void LookUpRequested(const QString& text, const QByteArray& activationToken);

private:
    bool ProbeRunningInstance(const QString& path);
    TRole StartAbstract(const QString& failure);
    bool ConnectAbstract(const QString& path);
    void Listen(const QString& path);
    bool TryListen(const QString& path);
    void AcceptConnections();
    void PauseAccepting(int error);
    void Serve(int descriptor);
    void Forget(QLocalSocket* socket);
    bool ReadCommands(QLocalSocket* socket);
    void Dispatch(QLocalSocket* socket, const QByteArray& line);

    // First role: the listening socket, its path and the connections being served, oldest
    // first.
    int FListener = -1;
    QString FPath;
    QSocketNotifier* FNotifier = nullptr;
    QList<QLocalSocket*> FConnections;
    bool FAcceptFailing = false;
    bool FRefusedStranger = false;
    // Second role: the connection to the running instance.
    QLocalSocket* FConnection = nullptr;
};

// The protocol's lines, shared by both ends: "lookup" followed by its text and its token, each
// percent-encoded (so neither holds a space or a line end) and cut to its limit.
QByteArray InstanceMessageLine(const TInstanceMessage& message);
std::optional<TInstanceMessage> ParseInstanceMessage(const QByteArray& line);
