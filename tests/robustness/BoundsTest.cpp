// Bounded work for hostile files: what is read whole must be a regular file within a limit,
// so a FIFO or a device ends in a clear error instead of a hang or an endless read.
#include "ProgramRuns.h"

#include "common/Exception.h"
#include "common/FileNames.h"
#include "common/PackStream.h"
#include "data/Data.h"
#include "data/xLib.h"
#include "support/ConfigHome.h"
#include "support/ImageFiles.h"
#include "support/Raised.h"
#include "view/PageBound.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

void MakeFifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

std::string Native(const QString& path) {
    return QStringToFileName(path);
}

} // namespace

// An import source linked to /dev/zero grew to 2 GB; a FIFO source, a FIFO "oracle.xml" or a
// FIFO settings file hung.
TEST(Bounds, FilesThatAreNotRegularEndInAClearErrorWithoutWaiting) {
    struct TCase {
        const char* Name;
        std::function<void(const QString& path)> Make;
        const char* Reason;
    };
    const TCase cases[] = {
        {"FIFO", MakeFifo, "The file is not a regular file."},
        {"link to /dev/zero", [](const QString& path) { QFile::link("/dev/zero", path); },
         "The file is not a regular file."},
        {"sparse 300 MiB",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(qint64(300) << 20));
         },
         "The file is larger than 256 MiB."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir root;
        const QString dataDir = root.path() + "/Data/";
        WriteSources(dataDir, 1);
        QFile::remove(dataDir + "oracle/ORUnglued.txt");
        c.Make(dataDir + "oracle/ORUnglued.txt");
        const TRunResult import = RunProgram({"-import", "-data", dataDir}, 20000);
        EXPECT_TRUE(import.Finished);
        EXPECT_EQ(import.ExitCode, 1);
        EXPECT_EQ(import.Errors,
                  "Cannot open file \"" + dataDir + "oracle/ORUnglued.txt\". " + c.Reason + "\n");

        c.Make(dataDir + "oracle.xml");
        const TRunResult print = RunProgram({"-print", "a", "-data", dataDir}, 20000);
        EXPECT_TRUE(print.Finished);
        EXPECT_EQ(print.ExitCode, 1);
        EXPECT_TRUE(print.Errors.contains("XML Parse Error (0x00000002): " + dataDir +
                                          "oracle.xml [line 0 pos 0]\n" + c.Reason))
            << print.Errors.toStdString();
    }
}

TEST(Bounds, FifoSettingsFileIsMovedAsideAndTheMessageSaysWhere) {
    TConfigHome config;
    MakeFifo(config.SettingsPath());
    testing::internal::CaptureStderr();
    const TSettings settings = LoadSettings();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.OpenShortCut, "Ctrl+`");
    EXPECT_NE(said.find("(The file is not a regular file.); it is kept as " +
                        config.SettingsPath().toStdString() + ".bad"),
              std::string::npos)
        << said;
    struct stat kept;
    ASSERT_EQ(::lstat(QFile::encodeName(config.SettingsPath() + ".bad").constData(), &kept), 0);
    EXPECT_TRUE(S_ISFIFO(kept.st_mode));
    EXPECT_TRUE(ReadFile(config.SettingsPath()).startsWith("# Lorewick settings\n"));
}

TEST(Bounds, FifoArchiveHoldsNothingAndOpeningFromItSaysWhy) {
    QTemporaryDir root;
    const QString archive = root.path() + "/Images";
    MakeFifo(archive);
    EXPECT_FALSE(PackFileExists(Native(archive + "/W.gif")));
    EXPECT_EQ(MessageOf([&] { TPackFileStream(Native(archive + "/W.gif"), fmOpenRead); }),
              "Cannot open file \"" + Native(archive) + "\". The file is not a regular file.");
}

// -pack once failed for a folder given relative to the current one.
TEST(Bounds, PackTakesARelativeFolder) {
    QTemporaryDir root;
    WriteFile(root.path() + "/pics/W.gif", "white");
    WriteFile(root.path() + "/pics/sub/B.gif", "black");
    QProcess process;
    process.setWorkingDirectory(root.path());
    const TRunResult run = RunProgram(process, {"-pack", "./pics", "out"});
    ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_EQ(run.Output, "out: 2 entries\n");
    TPackFileStream entry(Native(root.path() + "/out/sub/B.gif"), fmOpenRead);
    EXPECT_EQ(entry.readAll(), "black");
}

// The archive's directory is read once per version of the file: a rewritten archive, even of
// the same size, is read again.
TEST(Bounds, ArchiveDirectoryFollowsTheFileItWasReadFrom) {
    QTemporaryDir root;
    const QString archive = root.path() + "/Images";
    const auto pack = [&](const QByteArray& white) {
        WriteFile(root.path() + "/pics/W.gif", white);
        PackFolder(Native(root.path() + "/pics"), Native(archive));
    };
    const auto read = [&] {
        TPackFileStream entry(Native(archive + "/w.GIF"), fmOpenRead);
        return entry.readAll();
    };
    pack("first");
    EXPECT_EQ(read(), "first");
    EXPECT_FALSE(PackFileExists(Native(archive + "/B.gif")));
    pack("other");
    EXPECT_EQ(read(), "other");
    WriteFile(root.path() + "/pics/B.gif", "black");
    pack("other");
    EXPECT_TRUE(PackFileExists(Native(archive + "/B.gif")));

    // Names equal but for case: the last in name order is the live entry, as if each had been
    // written over the one before.
    WriteFile(root.path() + "/pics/w.gif", "lower");
    pack("upper");
    EXPECT_EQ(read(), "lower");
}

// Thirty sizes just below a 4096 x 4096 picture once took 23 s and 2 GB that stayed: every
// size was a cached copy, never freed. Copies larger than the screen are no longer made, and
// the copies kept stay within a budget while the sources stay cached.
TEST(Bounds, BitmapCacheMakesNoCopyBeyondTheScreenAndKeepsCopiesWithinABudget) {
    QTemporaryDir root;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const auto picture = [&](const QString& name, QSize size) -> const TxBitmap& {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(qRgb(200, 40, 40));
        WriteFile(root.path() + "/" + name, Encoded(image, "png"));
        return Factory().GetBitmap(Native(root.path() + "/" + name));
    };
    TxFactory& factory = Factory();
    const qint64 before = factory.ScaledBytes();
    const TxBitmap& large = picture("large.png", QSize(4096, 4096));
    ASSERT_EQ(large.Width(), 4096);
    for (int size = 4066; size <= 4095; ++size)
        EXPECT_EQ(&factory.GetScaledBitmap(large, size, size), &large);
    EXPECT_EQ(factory.ScaledBytes(), before);

    // Copies of nearly the screen's size, far more than the budget together.
    const TxBitmap& source = picture("screen.png", screen + QSize(1, 1));
    const qint64 copyBytes = qint64(screen.width()) * screen.height() * 4;
    const int copies = int(TxFactory::ScaledCopyBudget / copyBytes) * 2;
    for (int i = 0; i < copies; ++i) {
        const TxBitmap& copy = factory.GetScaledBitmap(source, screen.width() - i, screen.height());
        EXPECT_EQ(copy.Width(), screen.width() - i);
        EXPECT_LE(factory.ScaledBytes(), TxFactory::ScaledCopyBudget);
    }
    const int lastWidth = screen.width() - copies + 1;
    const TxBitmap& newest = factory.GetScaledBitmap(source, lastWidth, screen.height());
    EXPECT_EQ(&factory.GetScaledBitmap(source, lastWidth, screen.height()), &newest)
        << "the copy used last is kept";
    EXPECT_EQ(newest.Pixels()->pixel(10, 10), qRgb(200, 40, 40));
    EXPECT_EQ(&Factory().GetBitmap(Native(root.path() + "/large.png")), &large)
        << "the sources stay cached";
}

// A page of `<hr><div>v<br></div>` 230,000 times (4.6 MB) never finished its layout. Such a
// page is cut, with a note at its end.
TEST(Bounds, LongPageIsCutWithANoteAtItsEnd) {
    QTemporaryDir root;
    const QString dataDir = root.path() + "/Data/";
    const auto page = [](const QByteArray& piece, int copies) {
        return "<table><card id=\"long\" name=\"Long\"><![CDATA[" + Repeated(piece, copies) +
               "]]></card></table>";
    };
    WriteFile(dataDir + "cards_summary.xml", "<table/>");
    struct TCase {
        const char* Name;
        QByteArray Oracle;
        bool Cut;
    };
    const TCase cases[] = {
        {"rules and divisions", page("<hr><div>v<br></div>", 230000), true},
        {"one long paragraph", page("word ", 1000000), true},
        {"a short page", page("<hr><div>v<br></div>", 100), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(dataDir + "oracle.xml", c.Oracle);
        const TRunResult print = RunProgram({"-print", "Long", "-data", dataDir}, 120000);
        ASSERT_TRUE(print.Finished);
        EXPECT_EQ(print.ExitCode, 0) << print.Errors.toStdString();
        EXPECT_EQ(print.Output.endsWith(QString(CutNote) + "\n"), c.Cut)
            << print.Output.right(200).toStdString();
        EXPECT_TRUE(print.Output.startsWith("Long\n\n"));
    }
}
