/*
 * Tests PrimaryBelongsToActiveWindow against real X clients. Each TClient has its own connection,
 * so owning PRIMARY and setting the root's _NET_ACTIVE_WINDOW act as separate programs would. The
 * X11 fixture skips unless Qt runs on the xcb platform. A plain test expects false on any other
 * platform. The X11 test moves ownership and the active window between clients and expects true
 * only when PRIMARY's owner and the active window belong to one client.
 */
#include "platform/SelectionOwner.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

// Another program on the display: a client of its own with windows that can own PRIMARY.
class TClient {
public:
    // A null display name makes xcb use the DISPLAY environment variable. The first root of the
    // setup is taken as the screen.
    TClient() : FConnection(xcb_connect(nullptr, nullptr)) {
        FScreen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    }
    ~TClient() { xcb_disconnect(FConnection); }

    xcb_window_t NewWindow() {
        const xcb_window_t window = xcb_generate_id(FConnection);
        // The window is never mapped, so it only serves as an owner or as a value for the
        // active-window property.
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, window, FScreen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, FScreen->root_visual, 0, nullptr);
        Sync();
        return window;
    }
    void OwnPrimary(xcb_window_t window) {
        xcb_set_selection_owner(FConnection, window, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
        Sync();
    }
    // What a window manager does when a window comes to the front.
    void SetActiveWindow(xcb_window_t window) {
        const char* const name = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            FConnection, xcb_intern_atom(FConnection, false, std::strlen(name), name), nullptr);
        // NONE deletes the property instead of writing a window. This is the state with no active
        // window.
        if (window == XCB_WINDOW_NONE)
            xcb_delete_property(FConnection, FScreen->root, atom->atom);
        else
            xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FScreen->root, atom->atom,
                                XCB_ATOM_WINDOW, 32, 1, &window);
        // The reply is allocated by xcb and released with free.
        std::free(atom);
        Sync();
    }

private:
    // Waiting for the reply to GetInputFocus means the server has processed every earlier request
    // on this connection. Other clients therefore see the change before the call returns.
    void Sync() {
        std::free(
            xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
    }

    xcb_connection_t* FConnection;
    xcb_screen_t* FScreen;
};

class SelectionOwnerX11 : public testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (run through with_xvfb.sh)";
    }
};

} // namespace

TEST(SelectionOwner, WithoutX11NoSelectionBelongsToTheProgramInFront) {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "runs on the offscreen platform";
    EXPECT_FALSE(PrimaryBelongsToActiveWindow());
}

TEST_F(SelectionOwnerX11, PrimaryCountsOnlyWhenItsOwnerIsTheClientOfTheActiveWindow) {
    TClient editor;
    TClient background;
    TClient windowManager;
    const xcb_window_t editorWindow = editor.NewWindow();
    // A second window of the same client owns PRIMARY while the first is active, and the test
    // expects true for that.
    const xcb_window_t editorSelectionWindow = editor.NewWindow();
    const xcb_window_t backgroundWindow = background.NewWindow();

    windowManager.SetActiveWindow(editorWindow);
    EXPECT_FALSE(PrimaryBelongsToActiveWindow()) << "nobody owns PRIMARY yet";

    background.OwnPrimary(backgroundWindow);
    EXPECT_FALSE(PrimaryBelongsToActiveWindow()) << "owned by a program in the background";

    // Programs often own selections with a hidden window of their own: the client counts.
    editor.OwnPrimary(editorSelectionWindow);
    EXPECT_TRUE(PrimaryBelongsToActiveWindow());

    windowManager.SetActiveWindow(backgroundWindow);
    EXPECT_FALSE(PrimaryBelongsToActiveWindow()) << "the editor is no longer in front";

    windowManager.SetActiveWindow(XCB_WINDOW_NONE);
    EXPECT_FALSE(PrimaryBelongsToActiveWindow()) << "no window is active";
}
