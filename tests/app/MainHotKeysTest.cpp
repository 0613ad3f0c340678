/*
 * Drives the main window through its global keys, its clipboard lookup and its preferences dialog,
 * each test against a settings folder of its own and the fixture database. The fixture rebuilds
 * the window on demand after resetting the database, so a window loads its settings and data at
 * construction and first show. Tests act on the window's ExternalLookup object as the system
 * would, by hotkey ids, clipboard changes or a second start's request, then check visibility, the
 * search text and the open card windows. Preferences runs are driven from a zero timer because the
 * dialog blocks inside the command until closed.
 */
#include "app/ExternalLookup.h"
#include "app/Main.h"
#include "app/ShortCuts.h"
#include "app/WPreferences.h"
#include "common/Exception.h"
#include "data/Data.h"
#include "data/xLib.h"
#include "platform/SingleInstance.h"
#include "support/ConfigHome.h"
#include "support/DataDir.h"
#include "support/TestPaths.h"
#include "support/WholeFile.h"
#include "view/CardWindows.h"
#include "view/WInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The main window with a settings folder of its own for each test.
class MainHotKeys : public testing::Test {
protected:
    // Drops the window first, while the settings folder and data folder it uses still exist.
    void TearDown() override { FForm.reset(); }

    // Each window loads the database afresh at its first show.
    TMainForm& MakeForm() {
        // The old window goes before the database reset, so no live window is left holding the
        // previous database.
        FForm.reset();
        ResetDatabaseForTesting();
        FForm = std::make_unique<TMainForm>();
        return *FForm;
    }

    QString SettingsPath() const { return FConfig.SettingsPath(); }
    QString EntryPath() const { return FConfig.EntryPath(); }
    // The "s:" and "d:" prefixes tag each value's kind; a wrong tag stops construction, as
    // ValueOfTheWrongKindStopsTheStart shows. The autostart entry names an executable path other
    // than this one, so a rewrite can be told apart.
    void WriteStoredSettings() {
        WriteFile(SettingsPath(), "OpenShortCut=s:^F5\n"
                                  "SearchShortCut=s:Alt+\n"
                                  "UseInsInsShortCut=d:1\n");
        WriteFile(EntryPath(), "[Desktop Entry]\nExec=\"/old/place/lorewick\" /auto\n");
    }

    // Runs `act` on the preferences dialog once it shows, then the "Preferences..." command.
    void RunPreferences(const std::function<void(TPreferencesForm*)>& act) {
        // RunAction does not return until the modal dialog closes, so the zero timer fires from
        // the dialog's own event loop. ASSERT_NE inside the lambda only leaves the lambda.
        QTimer::singleShot(0, [act] {
            auto* form = qobject_cast<TPreferencesForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            act(form);
        });
        FForm->RunAction(FForm->aPreferences);
    }

    // Titles come in the order the card window list holds them, which lets the tests compare whole
    // lists.
    QStringList CardWindowTitles() const {
        QStringList titles;
        const TStringHashList<TInfoForm>& windows = FForm->CardWindows().CardWindows();
        for (int i = 0; i < windows.Count(); ++i)
            titles << windows.Objects(i)->windowTitle();
        return titles;
    }

    // Declared before the window, so they outlive it.
    TConfigHome FConfig;
    TDataDir FDataDir{FixturesDir + "app/Data/"};
    std::unique_ptr<TMainForm> FForm;
};

} // namespace

TEST_F(MainHotKeys, ConstructionPutsTheStoredSettingsIntoForce) {
    WriteStoredSettings();
    // Turning UseInsInsShortCut off here means the monitor starts disabled, so the later enable is
    // shown to come from ApplySettings alone. No AutoRun line is stored, yet AutoRun reads true
    // alongside the autostart entry.
    WriteFile(SettingsPath(), ReadFile(SettingsPath()).replace("d:1", "d:0"));
    TMainForm& form = MakeForm();
    EXPECT_TRUE(form.Settings().AutoRun);
    EXPECT_EQ(form.Settings().OpenShortCut, "^F5");
    EXPECT_EQ(form.Settings().SearchShortCut, "Alt+");
    EXPECT_FALSE(form.ExternalLookup->ClipboardMonitor->Enabled());

    TSettings watching = form.Settings();
    watching.UseInsInsShortCut = true;
    form.ApplySettings(watching);
    EXPECT_TRUE(form.ExternalLookup->ClipboardMonitor->Enabled());
}

// A settings file of an older version may hold a bare key: it is not used, and said once.
TEST_F(MainHotKeys, StoredBareKeyRegistersNothingAndIsToldOnce) {
    WriteFile(SettingsPath(), "OpenShortCut=s:Enter\n"
                              "SearchShortCut=s:Ctrl+Shift+`\n"
                              "UseInsInsShortCut=d:1\n");
    // Stderr is captured over construction and both ApplySettings calls, so a repeated notice on
    // reapplying the same settings would be caught.
    testing::internal::CaptureStderr();
    TMainForm& form = MakeForm();
    form.ApplySettings(form.Settings());
    TSettings cleared = form.Settings();
    cleared.OpenShortCut = "None";
    form.ApplySettings(cleared);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(form.Settings().OpenShortCut, "None");
    // Only the open shortcut is reported: the search shortcut holds Ctrl, so no "search shortcut"
    // line may appear.
    const std::string notice = "Lorewick: the open shortcut \"Enter\" has neither Ctrl nor Alt";
    ASSERT_NE(told.find(notice), std::string::npos) << told;
    EXPECT_EQ(told.find(notice, told.find(notice) + 1), std::string::npos) << told;
    EXPECT_EQ(told.find("search shortcut"), std::string::npos) << told;
}

TEST_F(MainHotKeys, ValueOfTheWrongKindStopsTheStart) {
    WriteFile(SettingsPath(), "OpenShortCut=d:5\n");
    // Construction must throw Exception; reaching the next line means the bad value was accepted.
    try {
        MakeForm();
        FAIL() << "the window was created";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid data type for 'OpenShortCut'");
    }
}

TEST_F(MainHotKeys, OpenHotKeyOpensTheHiddenWindow) {
    TMainForm& form = MakeForm();
    // An id that is neither HotKeyOpen nor HotKeySearch leaves the window hidden.
    form.ExternalLookup->WMHotKey(0x1234); // not one of ours: nothing happens
    EXPECT_FALSE(form.isVisible());
    form.ExternalLookup->WMHotKey(HotKeyOpen);
    EXPECT_TRUE(form.isVisible());
    // Opening alone looks nothing up, so no card window appears.
    EXPECT_TRUE(CardWindowTitles().isEmpty());
}

TEST_F(MainHotKeys, SearchOpensTheWindowAndLooksUpTheClipboard) {
    // Three routes to the same lookup: the search hotkey, two clipboard changes in a row counted
    // as a double copy, and a second start's search request passed through ServeOtherStarts.
    const std::pair<const char*, std::function<void(TMainForm&)>> ways[] = {
        {"search hotkey", [](TMainForm& form) { form.ExternalLookup->WMHotKey(HotKeySearch); }},
        {"double copy made elsewhere",
         [](TMainForm& form) {
             form.ExternalLookup->ClipboardMonitorChange(true);
             form.ExternalLookup->ClipboardMonitorChange(true);
         }},
        {"another start with -search",
         [](TMainForm& form) {
             TSingleInstance instance;
             form.ExternalLookup->ServeOtherStarts(instance);
             emit instance.SearchRequested();
         }},
    };
    for (const auto& [way, run] : ways) {
        // MakeForm discards the window of the previous route, so each route starts from a hidden
        // window with no cards.
        TMainForm& form = MakeForm();
        QGuiApplication::clipboard()->setText("bayou l");
        run(form);
        EXPECT_TRUE(form.isVisible()) << way;
        EXPECT_EQ(form.SearchEdit->text(), "bayou l") << way;
        // The partial text "bayou l" matches the fixture card "Bayou Lantern" and opens exactly
        // that one card window.
        EXPECT_EQ(CardWindowTitles(), QStringList{"Bayou Lantern"}) << way;
    }
}

TEST_F(MainHotKeys, HugeClipboardTextIsLookedUpWithoutAMatch) {
    TMainForm& form = MakeForm();
    // 10 * 1024 * 1024 = 10,485,760 copies of 'b': the window still shows and the search opens no
    // card window.
    QGuiApplication::clipboard()->setText(QString(10 * 1024 * 1024, QChar('b')));
    form.ExternalLookup->WMHotKey(HotKeySearch);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(CardWindowTitles().isEmpty());
}

TEST_F(MainHotKeys, PreferencesConfirmedApplyAndRewriteEverything) {
    WriteStoredSettings();
    TMainForm& form = MakeForm();
    RunPreferences([](TPreferencesForm* dialog) {
        QLineEdit* edit = dialog->findChild<QLineEdit*>("SearchShortCutEdit");
        edit->setFocus();
        // Ctrl+Shift+A typed into the edit is stored as "Shift+Ctrl+A", the form checked below.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        dialog->findChild<QCheckBox*>("UseInsInsShortcutCheck")->setChecked(false);
        QTest::mouseClick(dialog->findChild<QPushButton*>("OkButton"), Qt::LeftButton);
    });
    EXPECT_EQ(form.Settings().SearchShortCut, "Shift+Ctrl+A");
    EXPECT_FALSE(form.ExternalLookup->ClipboardMonitor->Enabled());
    // The whole file is rewritten with a header line, keeping the untouched open shortcut "^F5" as
    // stored.
    EXPECT_EQ(ReadFile(SettingsPath()), "# Lorewick settings\n"
                                        "OpenShortCut=s:^F5\n"
                                        "SearchShortCut=s:Shift+Ctrl+A\n"
                                        "UseInsInsShortCut=d:0\n");
    const QByteArray exec =
        "Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\" /auto\n";
    // The entry's Exec line now names the running test binary in place of the old path, keeping
    // the /auto argument.
    EXPECT_TRUE(ReadFile(EntryPath()).contains(exec)) << "the entry names this executable";
}

TEST_F(MainHotKeys, PreferencesCancelledChangeNothing) {
    WriteStoredSettings();
    const QByteArray settingsBefore = ReadFile(SettingsPath());
    const QByteArray entryBefore = ReadFile(EntryPath());
    TMainForm& form = MakeForm();
    RunPreferences([](TPreferencesForm* dialog) {
        // The checkbox is changed before cancelling, so the dialog's edits must not reach the
        // settings or either file.
        dialog->findChild<QCheckBox*>("AutoRunCheck")->setChecked(false);
        QTest::mouseClick(dialog->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
    });
    EXPECT_TRUE(form.Settings().AutoRun);
    EXPECT_EQ(ReadFile(SettingsPath()), settingsBefore);
    EXPECT_EQ(ReadFile(EntryPath()), entryBefore);
}

TEST_F(MainHotKeys, ClearingAutorunDeletesTheAutostartEntry) {
    WriteStoredSettings();
    TMainForm& form = MakeForm();
    RunPreferences([](TPreferencesForm* dialog) {
        dialog->findChild<QCheckBox*>("AutoRunCheck")->setChecked(false);
        QTest::mouseClick(dialog->findChild<QPushButton*>("OkButton"), Qt::LeftButton);
    });
    EXPECT_FALSE(form.Settings().AutoRun);
    // Confirming with autorun cleared removes the entry file rather than rewriting it.
    EXPECT_FALSE(QFile::exists(EntryPath()));
}
