#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <xcb/xcb.h>

// The benchmark's own X client, standing for the program in front: it has a small window of
// its own, which it makes the active one, owns PRIMARY or CLIPBOARD with a text (and answers
// the requests for it), presses keys through XTest, and watches every top-level window of the
// display through the Damage extension, so it sees when a window is first painted after a
// moment. Nothing is asked of the watched programs. Every wait is bounded; a wait that runs
// out raises std::runtime_error.
class TXProbe {
public:
    using TClock = std::chrono::steady_clock;

    explicit TXProbe(const std::string& display);
    ~TXProbe();
    TXProbe(const TXProbe&) = delete;
    TXProbe& operator=(const TXProbe&) = delete;

    // Makes the probe's window the active window and waits until the window manager says so.
    void Activate();
    // Takes PRIMARY ("PRIMARY") or CLIPBOARD ("CLIPBOARD") with `text` (UTF-8), as a program
    // does when text is selected or copied. Returns the moment the request left.
    TClock::time_point OwnSelection(const std::string& selection, const std::string& text);
    // Presses (and releases) keys by keysym through XTest; returns the moment the last key's
    // press left. Modifiers first: {Control_L, Shift_L, grave}.
    TClock::time_point Tap(std::initializer_list<xcb_keysym_t> keys);
    void Hold(xcb_keysym_t key);
    void Release(xcb_keysym_t key);

    // Handles everything the server has sent so far.
    void Drain();
    // Handles events (answers selection requests) for `milliseconds`.
    void Pump(int milliseconds);
    // The first time a window titled `title` is painted after `since`, having been created or
    // mapped after it; waits at most `milliseconds`. Empty when it was not.
    std::optional<TClock::time_point> WaitPainted(const std::string& title,
                                                  TClock::time_point since, int milliseconds);
    // A top-level window whose WM_CLASS class is `className`, made at `since` or later,
    // waiting at most `milliseconds`; with `mapped`, only one that is on screen. 0 when there
    // is none.
    xcb_window_t WaitWindowOfClass(const std::string& className, TClock::time_point since,
                                   bool mapped, int milliseconds);
    xcb_window_t WindowTitled(const std::string& title) const;
    // Asks a window to close, as its close box does (WM_DELETE_WINDOW).
    void Close(xcb_window_t window);
    // Waits at most `milliseconds` until `window` is unmapped or destroyed.
    void WaitGone(xcb_window_t window, int milliseconds);

private:
    struct TWindow {
        TClock::time_point Created;
        std::optional<TClock::time_point> Mapped; // the last map
        bool Viewable = false;
        std::string Title;
        std::string Class;
    };
    struct TWatch {
        std::string Title;
        TClock::time_point Since;
        std::optional<TClock::time_point> Painted;
    };

    xcb_atom_t Atom(const char* name);
    xcb_keycode_t KeycodeOf(xcb_keysym_t keysym);
    void Fake(uint8_t type, xcb_keysym_t key);
    void Track(xcb_window_t window, TClock::time_point now);
    void ReadActive();
    void ReadTitle(xcb_window_t window, TWindow& state);
    void ReadClass(xcb_window_t window, TWindow& state);
    void Handle(xcb_generic_event_t* event, TClock::time_point now);
    void Serve(const xcb_selection_request_event_t& request);
    // Handles events until `done()` holds or `milliseconds` pass; false when time ran out.
    template <class F> bool PumpUntil(F done, int milliseconds);
    [[noreturn]] void Fail(const std::string& what);

    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FRoot = 0;
    xcb_window_t FWindow = 0;
    uint8_t FDamageEvent = 0;
    bool FMapped = false; // the probe's own window
    xcb_window_t FActive = 0;
    std::map<xcb_window_t, TWindow> FWindows;
    std::map<xcb_atom_t, std::string> FOwned; // selection -> its text
    std::map<std::string, xcb_atom_t> FAtoms;
    std::optional<TWatch> FWatch;
};
