#include "app/Main.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/ExternalLookup.h"
#include "app/IdlePreload.h"
#include "app/ShortCuts.h"
#include "app/StandardOutput.h"
#include "app/WindowIdentity.h"
#include "common/AtomicFile.h"
#include "common/Exception.h"
#include "common/ExtUtils.h"
#include "data/xLib.h"
#include "platform/DesktopNotice.h"
#include "platform/FocusedSelection.h"
#include "platform/SingleInstance.h"
#include "platform/WindowSystem.h"
#include "settings/SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

int RunMainWindow(TSingleInstance& instance, bool autoSwitch, bool debugSwitch, bool searchSwitch,
                  const std::optional<TFocusedSelection>& selection) {
    TMainForm form(debugSwitch);
    TExternalLookup* lookup = form.ExternalLookup;
    lookup->ServeOtherStarts(instance);
    // "-search" starts hidden, so that the search copies the selection of the program in front;
    // on Wayland this process has read it already.
    if (selection)
        QTimer::singleShot(0, lookup, [lookup, selection] {
            lookup->LookUpFromOtherStart(selection->Text, selection->ActivationToken);
        });
    else if (searchSwitch)
        QTimer::singleShot(0, lookup, [lookup] { lookup->WMHotKey(HotKeySearch); });
    else if (!autoSwitch)
        form.show();
    else
        new TIdlePreload(form, TIdlePreload::DefaultDelayMilliseconds()); // the form owns it
    // For the start-up benchmark: once the shown window has filled its list and the event
    // loop runs, say so on standard output and end.
    if (qEnvironmentVariableIsSet("LOREWICK_QUIT_AFTER_FILL"))
        QTimer::singleShot(0, &form, [] {
            std::fputs("filled\n", stdout);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    return QApplication::exec();
}

// Saves killed part way leave their temporaries until their folder is saved into again: the
// start clears those of the settings and the data folder.
void RemoveKilledSaves() {
    RemoveStaleSaveTemporaries(
        QFile::encodeName(QFileInfo(TSettingsStore::DefaultPath()).absolutePath()));
    RemoveStaleSaveTemporaries(QByteArray::fromStdString(DataDir()));
}

} // namespace

int main(int argc, char** argv) {
    ResetLogFile();
    const QStringList arguments = ArgumentsOf(argc, argv);
    if (const auto status = RunCommandLineMode(arguments))
        return StatusWithOutputWritten(*status);
    const bool autoSwitch = HasSwitch(arguments, "auto");
    const bool debugSwitch = HasSwitch(arguments, "debug");
    // For desktops that allow no global grabs: bound to a key in the desktop's own settings.
    const bool searchSwitch = HasSwitch(arguments, "search");

    TApplication application(argc, argv);
    QApplication::setApplicationName("Lorewick");
    ApplyWindowIdentity(application);
    ApplyDataSwitch(arguments);

    // A card name on the command line is looked up as a selection that "-search" read. On
    // Wayland only the focused program may read a selection, and the running instance does
    // not have the focus: "-search" reads it here, in the focus a new window is given.
    std::optional<TFocusedSelection> selection;
    if (const auto text = LookUpArgument(arguments))
        selection = TFocusedSelection{*text, {}};
    else if (searchSwitch && OnWayland())
        selection = ReadSelectionWithFocus(MaxLookUpTextBytes);

    auto instance = std::make_unique<TSingleInstance>();
    try {
        if (instance->Start() == TSingleInstance::TRole::Second) {
            // With "auto" the running instance is left as it is.
            if (selection)
                instance->Send(
                    {TInstanceCommand::LookUp, selection->Text, selection->ActivationToken});
            else if (searchSwitch)
                instance->Send(TInstanceCommand::Search);
            else if (!autoSwitch)
                instance->Send(TInstanceCommand::Open);
            return 0;
        }
    } catch (const TNoInstanceSocket&) {
        // Nothing is left to try, and nobody may be at the screen (a start at login): say why
        // and end rather than wait behind a box.
        Notice(CurrentExceptionText());
        ShowDesktopNotice(CurrentExceptionText());
        return 1;
    } catch (const Exception&) {
        // The running instance can be neither reached nor replaced: never end without a word.
        Notice(CurrentExceptionText());
        ShowCurrentException();
        return 1;
    }
    RemoveKilledSaves();
    try {
        return RunMainWindow(*instance, autoSwitch, debugSwitch, searchSwitch, selection);
    } catch (...) {
        // A start that fails before the message loop runs (settings that cannot be read). The
        // socket goes first: later starts must not hand over to a process that only shows why
        // it failed. The reason goes to standard error too, for a start from a terminal or a
        // session script where the box may never be seen.
        instance.reset();
        Notice(CurrentExceptionText());
        ShowCurrentException();
        return 1;
    }
}
