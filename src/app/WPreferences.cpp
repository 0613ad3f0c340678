#include "app/WPreferences.h"

#include "app/ShortCuts.h"
#include "common/Win1252.h"
#include "platform/KeyCodes.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

namespace {

const char* const ShortCutRefusedText =
    "A global shortcut needs Ctrl or Alt; F1 to F24 may stand alone. Backspace clears it.";

// "MS Sans Serif" where it exists; elsewhere Liberation Sans, metric-compatible with Arial and
// as narrow as the original, so the captions fit their fixed boxes (the system's default sans
// face is wider and cuts them).
QFont DialogFont() {
    QFont font;
    font.setFamilies({"MS Sans Serif", "Liberation Sans", "Arial"});
    font.setPixelSize(11);
    return font;
}

template <typename T>
T* Place(T* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(name);
    widget->setGeometry(left, top, width, height);
    return widget;
}

void AddLabel(QWidget* parent, const char* text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->adjustSize();
    label->move(left, top);
}

// The label captioned `caption` names `field`: screen readers call the field by it.
void MakeBuddy(QWidget* dialog, const char* caption, QWidget* field) {
    for (QLabel* label : dialog->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->text() == QLatin1String(caption))
            label->setBuddy(field);
}

// Where no font fits a check box's caption into its box (the double-copy caption is a few
// pixels too long in every face metric-compatible with the original), the box grows just
// enough, within the dialog.
void WidenToFitCaption(QCheckBox* check, int dialogWidth) {
    QStyleOptionButton option;
    option.initFrom(check);
    const int captionLeft =
        check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check).left();
    const int needed = captionLeft + QFontMetrics(check->font()).horizontalAdvance(check->text());
    const int room = dialogWidth - check->x();
    if (needed > check->width())
        check->resize(std::min(needed, room), check->height());
}

QPushButton* NewButton(QWidget* parent, const char* text) {
    return new QPushButton(text, parent);
}

bool IsModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    // Modifiers only on this platform: pressed alone they make no shortcut either.
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// Every key-down but a modifier alone and Tab without Ctrl (which moves on) is answered here.
// A combination that may be a global shortcut becomes the field's text; Backspace or Delete
// clears the field; Enter and Esc go on to the dialog, whose buttons take them. Any other key
// is refused and the field keeps its text: it would be taken from every other program.
void CaptureShortCut(QLineEdit* edit, QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (IsModifierKey(key))
        return;
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !ctrl)
        return;
    const bool bare = !ctrl && !alt;
    if (bare && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape))
        return;
    if (bare && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        edit->setText(NoShortCutText);
        return;
    }
    const TShortCut shortCut = MakeShortCut(
        {KeyCodeFromQtKey(key, modifiers), modifiers.testFlag(Qt::ShiftModifier), ctrl, alt});
    if (!IsGlobalShortCut(shortCut)) {
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), ShortCutRefusedText, edit);
        return;
    }
    QToolTip::hideText();
    edit->setText(AnsiToQString(ShortCutToText(shortCut)));
}

} // namespace

TPreferencesForm::TPreferencesForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Preferences");
    setFont(DialogFont());
    setFixedSize(276, 168);

    AutoRunCheck = Place(new QCheckBox("Start at login", this), "AutoRunCheck", 12, 16, 173, 17);
    AddLabel(this, "Open Shortcut", 8, 48);
    OpenShortCutEdit = Place(new QLineEdit(this), "OpenShortCutEdit", 136, 44, 121, 21);
    AddLabel(this, "Search Shortcut", 8, 72);
    SearchShortCutEdit = Place(new QLineEdit(this), "SearchShortCutEdit", 136, 72, 121, 21);
    UseInsInsShortcutCheck =
        Place(new QCheckBox("Use Ctrl+Ins+Ins and Ctrl+C+C as search shortcut", this),
              "UseInsInsShortcutCheck", 8, 104, 261, 17);
    WidenToFitCaption(UseInsInsShortcutCheck, width());
    OkButton = Place(NewButton(this, "OK"), "OkButton", 100, 136, 75, 25);
    CancelButton = Place(NewButton(this, "Cancel"), "CancelButton", 188, 136, 75, 25);

    MakeBuddy(this, "Open Shortcut", OpenShortCutEdit);
    MakeBuddy(this, "Search Shortcut", SearchShortCutEdit);
    for (QLineEdit* edit : {OpenShortCutEdit, SearchShortCutEdit}) {
        edit->setReadOnly(true);
        edit->installEventFilter(this);
    }
    OkButton->setDefault(true); // Enter presses OK, Esc cancels, as in every dialog
    connect(OkButton, &QPushButton::clicked, this, [this] { done(ModalResultOk); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(ModalResultCancel); });

    setTabOrder(UseInsInsShortcutCheck, OpenShortCutEdit);
    setTabOrder(OpenShortCutEdit, SearchShortCutEdit);
    setTabOrder(SearchShortCutEdit, OkButton);
    setTabOrder(OkButton, CancelButton);
    setTabOrder(CancelButton, AutoRunCheck);
    UseInsInsShortcutCheck->setFocus();
}

void TPreferencesForm::SetSettings(const TSettings& settings) {
    AutoRunCheck->setChecked(settings.AutoRun);
    OpenShortCutEdit->setText(AnsiToQString(settings.OpenShortCut));
    SearchShortCutEdit->setText(AnsiToQString(settings.SearchShortCut));
    UseInsInsShortcutCheck->setChecked(settings.UseInsInsShortCut);
}

void TPreferencesForm::GetSettings(TSettings& settings) const {
    settings.AutoRun = AutoRunCheck->isChecked();
    settings.OpenShortCut = QStringToAnsi(OpenShortCutEdit->text());
    settings.SearchShortCut = QStringToAnsi(SearchShortCutEdit->text());
    settings.UseInsInsShortCut = UseInsInsShortcutCheck->isChecked();
}

bool TPreferencesForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (watched == OpenShortCutEdit)
            OpenShortCutEditKeyDown(keyEvent);
        else if (watched == SearchShortCutEdit)
            SearchShortCutEditKeyDown(keyEvent);
    }
    return QDialog::eventFilter(watched, event);
}

void TPreferencesForm::OpenShortCutEditKeyDown(QKeyEvent* event) {
    CaptureShortCut(OpenShortCutEdit, event);
}

void TPreferencesForm::SearchShortCutEditKeyDown(QKeyEvent* event) {
    CaptureShortCut(SearchShortCutEdit, event);
}

bool EditPreferences(TSettings& settings, QWidget* mainWindow) {
    // Owned by the main window, yet destroyed here in every case; the guard tolerates the owner
    // having destroyed it first.
    QPointer<TPreferencesForm> form = new TPreferencesForm(mainWindow);
    const auto destroyForm = qScopeGuard([&form] { delete form.data(); });
    form->SetSettings(settings);
    if (mainWindow) {
        QRect placed = form->geometry();
        placed.moveCenter(mainWindow->frameGeometry().center());
        form->setGeometry(placed);
    }
    if (form->exec() != TPreferencesForm::ModalResultOk || !form)
        return false;
    form->GetSettings(settings);
    return true;
}
