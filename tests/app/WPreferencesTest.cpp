/*
 * Tests TPreferencesForm and EditPreferences. The form tests cover the fixed layout, captions
 * fitting their boxes, the tab order, and which key presses a shortcut field captures. The
 * EditPreferences tests check what OK, Cancel, the close box, Enter and Esc copy back into the
 * settings passed in. EditPreferences runs the dialog modally and returns only when it closes, so
 * those tests queue their actions with WhenDialogShows before calling it. SampleSettings gives
 * them a known starting point to compare against.
 */
#include "app/WPreferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>

namespace {

TSettings SampleSettings() {
    TSettings settings;
    settings.AutoRun = false;
    settings.OpenShortCut = "^F5";
    // Per the shortcut parsing tests, "^F5" reads as Ctrl+F5 and "Alt+" reads as no shortcut.
    // Neither is how the dialog writes a captured key, so a rewritten field shows up.
    settings.SearchShortCut = "Alt+";
    settings.UseInsInsShortCut = true;
    return settings;
}

template <typename T> T* Child(QWidget* form, const char* name) {
    // A missing child is recorded as a failure with its name, and nullptr is still returned, so a
    // caller that uses the result in a loop checks it first.
    T* child = form->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Acts on the dialog once its modal loop runs.
void WhenDialogShows(std::function<void(TPreferencesForm*)> act) {
    // A zero-delay timer fires on the next pass of the event loop, and that pass is the dialog's
    // modal loop, so the dialog is already shown and is the active modal widget.
    QTimer::singleShot(0, [act] {
        auto* form = qobject_cast<TPreferencesForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        act(form);
    });
}

void Press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Both press and release are sent, so a handler that acts on either sees the key.
    QTest::keyPress(widget, key, modifiers);
    QTest::keyRelease(widget, key, modifiers);
}

} // namespace

TEST(PreferencesForm, ShowsTheControlsWhereTheyBelong) {
    TPreferencesForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "Preferences");
    // Minimum and maximum size are equal, so the dialog cannot be resized.
    EXPECT_EQ(form.size(), QSize(276, 168));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    const struct {
        const char* Name;
        const char* Text;
        QRect Geometry;
    } controls[] = {
        {"AutoRunCheck", "Start at login", {12, 16, 173, 17}},
        {"OpenShortCutEdit", "", {136, 44, 121, 21}},
        {"SearchShortCutEdit", "", {136, 72, 121, 21}},
        {"UseInsInsShortcutCheck",
         "Use Ctrl+Ins+Ins and Ctrl+C+C as search shortcut",
         {8, 104, 261, 17}},
        {"OkButton", "OK", {100, 136, 75, 25}},
        {"CancelButton", "Cancel", {188, 136, 75, 25}},
    };
    for (const auto& control : controls) {
        QWidget* widget = Child<QWidget>(&form, control.Name);
        ASSERT_NE(widget, nullptr);
        // A box whose caption no font fits grows to the right, never beyond the dialog.
        const QRect geometry = widget->geometry();
        EXPECT_EQ(geometry.topLeft(), control.Geometry.topLeft()) << control.Name;
        EXPECT_EQ(geometry.height(), control.Geometry.height()) << control.Name;
        EXPECT_GE(geometry.width(), control.Geometry.width()) << control.Name;
        EXPECT_LE(geometry.right(), std::max(control.Geometry.right(), form.width() - 1))
            << control.Name;
        // Only this check box may be wider than its nominal width; every other control keeps its
        // width exactly.
        if (control.Name != std::string("UseInsInsShortcutCheck")) {
            EXPECT_EQ(geometry.width(), control.Geometry.width()) << control.Name;
        }
        // The "text" property is read in the same way from check boxes, line edits and buttons.
        const QVariant text = widget->property("text");
        EXPECT_EQ(text.toString(), control.Text) << control.Name;
    }
    QStringList labels;
    for (QLabel* label : form.findChildren<QLabel*>())
        labels << QString("%1 @%2,%3").arg(label->text()).arg(label->x()).arg(label->y());
    // The exact list means there are no labels beyond these two.
    EXPECT_EQ(labels, (QStringList{"Open Shortcut @8,48", "Search Shortcut @8,72"}));
    // A read-only field cannot be typed into, so a key press can only be captured as a shortcut.
    EXPECT_TRUE(Child<QLineEdit>(&form, "OpenShortCutEdit")->isReadOnly());
}

// A check box needs its box, the gap and the caption; a label must end before the fields.
TEST(PreferencesForm, EveryCaptionFitsItsBox) {
    TPreferencesForm form(nullptr);
    for (const char* name : {"AutoRunCheck", "UseInsInsShortcutCheck"}) {
        QCheckBox* check = Child<QCheckBox>(&form, name);
        ASSERT_NE(check, nullptr);
        QStyleOptionButton option;
        option.initFrom(check);
        const QRect caption =
            check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
        // The width needed is where the style places the caption inside the box, plus the
        // caption's advance in the box's own font.
        const int needed =
            caption.left() + QFontMetrics(check->font()).horizontalAdvance(check->text());
        EXPECT_LE(needed, check->width())
            << name << " in " << QFontInfo(check->font()).family().toStdString();
    }
    // The labels must end before the left edge of the fields, which starts at x 136 as the layout
    // test shows.
    const int fieldsLeft = Child<QLineEdit>(&form, "OpenShortCutEdit")->x();
    for (QLabel* label : form.findChildren<QLabel*>()) {
        const QFontMetrics metrics(label->font());
        EXPECT_LE(label->x() + metrics.horizontalAdvance(label->text()), fieldsLeft)
            << label->text().toStdString();
    }
    for (QPushButton* button : form.findChildren<QPushButton*>())
        EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width());
    EXPECT_EQ(QFontInfo(form.font()).pixelSize(), 11);
}

TEST(PreferencesForm, TabWalksTheFocusOrder) {
    TPreferencesForm form(nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The first focus is the UseInsInsShortcut check box, and six tabs lead back to it, so the
    // list also shows that the order wraps around.
    QStringList order{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 6; ++i) {
        Press(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order,
              (QStringList{"UseInsInsShortcutCheck", "OpenShortCutEdit", "SearchShortCutEdit",
                           "OkButton", "CancelButton", "AutoRunCheck", "UseInsInsShortcutCheck"}));
}

// Only what may be a global shortcut is captured: a bare key would be taken from every other
// program on the desktop.
TEST(PreferencesForm, ShortcutFieldsCaptureOnlyGlobalCombinations) {
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        // A nullptr here means the press was refused and the field keeps "before".
        const char* Expected; // nullptr: the field keeps its text
    } presses[] = {
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "Shift+Ctrl+A"},
        {Qt::Key_Shift, Qt::ShiftModifier, nullptr},
        {Qt::Key_Control, Qt::ControlModifier, nullptr},
        {Qt::Key_Alt, Qt::AltModifier, nullptr},
        {Qt::Key_F5, Qt::NoModifier, "F5"},
        {Qt::Key_F24, Qt::ShiftModifier, "Shift+F24"},
        {Qt::Key_X, Qt::AltModifier, "Alt+X"},
        {Qt::Key_AsciiTilde, Qt::ControlModifier | Qt::ShiftModifier, "Shift+Ctrl+`"},
        {Qt::Key_Return, Qt::ControlModifier, "Ctrl+Enter"},
        {Qt::Key_Tab, Qt::ControlModifier, "Ctrl+Tab"},
        {Qt::Key_5, Qt::KeypadModifier | Qt::ControlModifier, "Ctrl+5"},
        {Qt::Key_Backspace, Qt::NoModifier, "None"},
        {Qt::Key_Delete, Qt::ShiftModifier, "None"},
        {Qt::Key_Backspace, Qt::ControlModifier, "Ctrl+BkSp"},
        {Qt::Key_A, Qt::NoModifier, nullptr},
        {Qt::Key_A, Qt::ShiftModifier, nullptr},
        {Qt::Key_A, Qt::MetaModifier, nullptr}, // Super is not kept in a shortcut
        {Qt::Key_Space, Qt::NoModifier, nullptr},
        {Qt::Key_Insert, Qt::NoModifier, nullptr},
        {Qt::Key_VolumeUp, Qt::ControlModifier, nullptr}, // a key without a name
    };
    TPreferencesForm form(nullptr);
    form.SetSettings(SampleSettings());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const char* name : {"OpenShortCutEdit", "SearchShortCutEdit"}) {
        QLineEdit* edit = Child<QLineEdit>(&form, name);
        edit->setFocus();
        for (const auto& press : presses) {
            // Each press starts from "before", so a refused press is told apart from one that
            // captured a key.
            edit->setText("before");
            Press(edit, press.Key, press.Modifiers);
            EXPECT_EQ(edit->text(), press.Expected ? press.Expected : "before")
                << name << " " << QTest::toString(QKeySequence(press.Key | press.Modifiers));
        }
    }
}

TEST(PreferencesForm, ARefusedKeySaysWhy) {
    TPreferencesForm form(nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QLineEdit* edit = Child<QLineEdit>(&form, "OpenShortCutEdit");
    edit->setFocus();
    // Shift+Enter neither confirms the dialog nor is global; the field has no settings, so it
    // stays empty.
    Press(edit, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(form.isVisible()) << "Shift+Enter is neither OK nor a shortcut";
    EXPECT_EQ(edit->text(), "");
    Press(edit, Qt::Key_Q);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains("needs Ctrl or Alt")) << QToolTip::text().toStdString();
    Press(edit, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "Ctrl+Q");
    // The tooltip has to go away once a key is accepted; up to 2 seconds are allowed for it to
    // hide.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
        << "a good key takes the reason away";
}

TEST(PreferencesForm, TabInAShortcutFieldMovesOnWithoutCapturing) {
    TPreferencesForm form(nullptr);
    form.SetSettings(SampleSettings());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QLineEdit* edit = Child<QLineEdit>(&form, "OpenShortCutEdit");
    edit->setFocus();
    Press(edit, Qt::Key_Tab);
    // Tab leaves the text as it was and only moves the focus to the next field.
    EXPECT_EQ(edit->text(), "^F5");
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "SearchShortCutEdit");
}

TEST(EditPreferences, OkReturnsWhatTheDialogShows) {
    TSettings settings = SampleSettings();
    WhenDialogShows([](TPreferencesForm* form) {
        QLineEdit* edit = Child<QLineEdit>(form, "SearchShortCutEdit");
        edit->setFocus();
        Press(edit, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        Child<QCheckBox>(form, "AutoRunCheck")->setChecked(true);
        QTest::mouseClick(Child<QPushButton>(form, "OkButton"), Qt::LeftButton);
    });
    // OK returns true and copies every control into the settings, including the check box set
    // inside the dialog.
    EXPECT_TRUE(EditPreferences(settings, nullptr));
    EXPECT_TRUE(settings.AutoRun);
    EXPECT_EQ(settings.OpenShortCut, "^F5"); // texts are taken as they stand
    EXPECT_EQ(settings.SearchShortCut, "Shift+Ctrl+A");
    EXPECT_TRUE(settings.UseInsInsShortCut);
}

// Enter and Esc in a shortcut field or anywhere else are the dialog's: OK and Cancel.
TEST(EditPreferences, EnterConfirmsAndEscCancelsWithoutBecomingAShortcut) {
    const struct {
        const char* Focus;
        Qt::Key Key;
        bool Confirmed;
    } cases[] = {
        {"OpenShortCutEdit", Qt::Key_Return, true},
        {"SearchShortCutEdit", Qt::Key_Enter, true},
        {"AutoRunCheck", Qt::Key_Return, true},
        {"OpenShortCutEdit", Qt::Key_Escape, false},
        {"UseInsInsShortcutCheck", Qt::Key_Escape, false},
    };
    for (const auto& c : cases) {
        TSettings settings = SampleSettings();
        // AutoRun is switched on inside the dialog, so the settings show whether the key confirmed
        // the dialog (true) or cancelled it (false). The unchanged shortcut texts show that
        // neither key was captured.
        WhenDialogShows([&c](TPreferencesForm* form) {
            Child<QCheckBox>(form, "AutoRunCheck")->setChecked(true);
            QWidget* focus = Child<QWidget>(form, c.Focus);
            focus->setFocus();
            Press(focus, c.Key);
            // A dialog still open is rejected, so the modal loop ends and the test fails rather
            // than hanging.
            if (form->isVisible()) {
                ADD_FAILURE() << c.Focus << ": the key did not close the dialog";
                form->reject();
            }
        });
        EXPECT_EQ(EditPreferences(settings, nullptr), c.Confirmed) << c.Focus;
        EXPECT_EQ(settings.AutoRun, c.Confirmed) << c.Focus;
        EXPECT_EQ(settings.OpenShortCut, "^F5") << c.Focus;
        EXPECT_EQ(settings.SearchShortCut, "Alt+") << c.Focus;
    }
}

TEST(EditPreferences, CancelAndTheCloseBoxChangeNothing) {
    for (const bool closeBox : {false, true}) {
        TSettings settings = SampleSettings();
        // Both ways of closing change a check box and a field first, so a cancel that copied
        // anything back would show it.
        WhenDialogShows([closeBox](TPreferencesForm* form) {
            Child<QCheckBox>(form, "UseInsInsShortcutCheck")->setChecked(false);
            Child<QLineEdit>(form, "OpenShortCutEdit")->setText("F1");
            if (closeBox)
                form->close();
            else
                QTest::mouseClick(Child<QPushButton>(form, "CancelButton"), Qt::LeftButton);
        });
        EXPECT_FALSE(EditPreferences(settings, nullptr));
        EXPECT_EQ(settings.OpenShortCut, "^F5");
        EXPECT_TRUE(settings.UseInsInsShortCut);
    }
}

TEST(EditPreferences, DialogIsCentredOnTheMainWindowAndDestroyedAfterwards) {
    QWidget mainWindow;
    mainWindow.setGeometry(100, 100, 258, 434);
    mainWindow.show();
    TSettings settings = SampleSettings();
    QPoint centre;
    WhenDialogShows([&centre](TPreferencesForm* form) {
        centre = form->geometry().center();
        form->reject();
    });
    EditPreferences(settings, &mainWindow);
    // The dialog's centre must lie within 2 pixels, as a Manhattan distance, of the centre of the
    // main window's frame.
    EXPECT_LE((centre - mainWindow.frameGeometry().center()).manhattanLength(), 2);
    // No TPreferencesForm is left as a child of the main window once EditPreferences returns.
    EXPECT_TRUE(mainWindow.findChildren<TPreferencesForm*>().isEmpty());
}
