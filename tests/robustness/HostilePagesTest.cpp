// Card pages built to make the layout crawl: the running program is handed a lookup of each,
// in its window, and must answer the next command within a bounded wait.
#include "ProgramRuns.h"

#include "platform/SingleInstance.h"
#include "support/ConfigHome.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

std::string Card(const std::string& id, const std::string& page) {
    return "<card id=\"" + id + "\" name=\"" + id + "\"><![CDATA[" + page + "]]></card>";
}

std::string Repeat(const std::string& text, int copies) {
    std::string result;
    for (int i = 0; i < copies; ++i)
        result += text;
    return result;
}

bool SomeoneListens() {
    QLocalSocket socket;
    socket.connectToServer(TSingleInstance::SocketPath());
    return socket.waitForConnected(500);
}

} // namespace

// Before, 20,000 symbols froze the window for about a minute, 300 pictures of 32767 pixels
// for more than a quarter of an hour, a word of a megabyte for a minute and a half.
TEST(HostilePages, TheWindowLaysOutEveryPageAndAnswersTheNextCommand) {
    TRuntimeDir runtime;
    TConfigHome config;
    QTemporaryDir root;
    const QString dataDir = root.path() + "/Data/";
    const std::string cards[][2] = {
        {"symbols", Repeat("{G}", 20000)},
        {"tall", Repeat("<img src=\"G.gif\" width=32767 height=32767>", 300)},
        {"word", std::string(1000000, 'x')},
    };
    std::string oracle = "<table>";
    for (const auto& [id, page] : cards)
        oracle += Card(id, page);
    WriteFile(dataDir + "oracle.xml", QByteArray::fromStdString(oracle + "</table>"));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(Program, {"-data", dataDir});
    ASSERT_TRUE(QTest::qWaitFor(SomeoneListens, 20000));

    for (const auto& [id, page] : cards) {
        SCOPED_TRACE(id);
        QElapsedTimer clock;
        clock.start();
        TSingleInstance later;
        ASSERT_EQ(later.Start(), TSingleInstance::TRole::Second);
        EXPECT_NO_THROW(
            later.Send({TInstanceCommand::LookUp, QString::fromStdString(id), {}}, 30000));
        // Served once the page is laid out and painted.
        TSingleInstance next;
        ASSERT_EQ(next.Start(), TSingleInstance::TRole::Second);
        EXPECT_NO_THROW(next.Send(TInstanceCommand::Open, 30000));
        std::printf("%s: %lld ms\n", id.c_str(), clock.elapsed());
    }
    program.kill();
    program.waitForFinished(5000);
}
