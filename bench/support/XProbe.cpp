/*
 * Watches an X display for benchmarks and times what happens on it. It keeps its own small window,
 * "Latency probe", active, follows every new top-level window through a Damage object, and records
 * each window's title, class, map state and time of creation or mapping. It sends fake key input
 * through XTest and can own a selection and answer requests for its text. All events go through
 * PumpUntil into Handle, which stamps them with their arrival time. A caller takes a time from Tap
 * or OwnSelection, then passes it as `since` to WaitPainted or WaitWindowOfClass. Only windows
 * created or mapped after that time count.
 */
#include "XProbe.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xtest.h>

namespace {

// X replies are allocated with malloc, so they are owned by a unique_ptr that frees them with
// std::free.
template <class T> using TReply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> TReply<T> Reply(T* reply) {
    return TReply<T>(reply, &std::free);
}

int MillisecondsUntil(TXProbe::TClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TXProbe::TClock::now());
    // Clamped at 0, because a negative timeout would make poll wait without end.
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

} // namespace

TXProbe::TXProbe(const std::string& display) {
    FConnection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(FConnection))
        Fail("cannot connect to " + display);
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;

    // The extension replies are cached by xcb and must not be freed.
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(FConnection, &xcb_damage_id);
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(FConnection, &xcb_test_id);
    if (!damage || !damage->present || !xtest || !xtest->present)
        Fail("the X server lacks the Damage or the XTest extension");
    // Extension events are numbered from the extension's first event code.
    FDamageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    // The Damage protocol requires a version query before any other Damage request. The reply
    // itself is not needed.
    free(xcb_damage_query_version_reply(FConnection, xcb_damage_query_version(FConnection, 1, 1),
                                        nullptr));

    // Every top-level window that is made from now on, and the active window.
    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Substructure notify reports each child created on the root, and property change reports
    // changes of the active window.
    xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &rootEvents);

    FWindow = xcb_generate_id(FConnection);
    // The background pixel, and structure events for the probe's own window, which set FMapped
    // when it is mapped.
    const uint32_t values[] = {0xFFFFFF, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, FRoot, 600, 500, 240, 60, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "Latency probe";
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FWindow, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof title - 1, title);
    xcb_map_window(FConnection, FWindow);
    xcb_flush(FConnection);
    // The probe's window is not put in FWindows, so its mapping is seen only through FMapped.
    if (!PumpUntil([this] { return FMapped; }, 10000))
        Fail("the probe's window was not mapped within 10 s");
    Activate();
}

TXProbe::~TXProbe() {
    xcb_disconnect(FConnection);
}

void TXProbe::Fail(const std::string& what) {
    throw std::runtime_error(what);
}

// Asks the server once per name. A failed lookup is cached as XCB_ATOM_NONE and is not retried.
xcb_atom_t TXProbe::Atom(const char* name) {
    auto found = FAtoms.find(name);
    if (found != FAtoms.end())
        return found->second;
    auto reply = Reply(xcb_intern_atom_reply(
        FConnection, xcb_intern_atom(FConnection, 0, std::strlen(name), name), nullptr));
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    FAtoms[name] = atom;
    return atom;
}

void TXProbe::Activate() {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = FWindow;
    message.type = Atom("_NET_ACTIVE_WINDOW");
    // The message goes to the root with the redirect and notify masks, the form a window manager
    // listens for.
    message.data.data32[0] = 2; // from a pager: no focus-stealing rules apply
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Reading the active window first skips sending anything when the probe is already active.
    ReadActive();
    // Asked again now and then: a request that comes while the window manager is busy with
    // another window's state may be passed over.
    for (int attempt = 0; attempt < 10 && FActive != FWindow; ++attempt) {
        xcb_send_event(FConnection, 0, FRoot,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(FConnection);
        PumpUntil([this] { return FActive == FWindow; }, 500);
    }
    if (FActive != FWindow)
        Fail("the probe's window did not become active within 5 s");
}

// The text is stored before ownership is taken, so a request that arrives right away can be
// served. The time is taken just before the flush that sends the request.
TXProbe::TClock::time_point TXProbe::OwnSelection(const std::string& selection,
                                                  const std::string& text) {
    const xcb_atom_t atom = Atom(selection.c_str());
    FOwned[atom] = text;
    xcb_set_selection_owner(FConnection, FWindow, atom, XCB_CURRENT_TIME);
    const auto sent = TClock::now();
    xcb_flush(FConnection);
    return sent;
}

// Fetches the full keyboard mapping on every call and returns the lowest keycode that has the
// keysym in any column. Fail throws, so the function ends there when no key matches.
xcb_keycode_t TXProbe::KeycodeOf(xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(FConnection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto mapping = Reply(xcb_get_keyboard_mapping_reply(
        FConnection, xcb_get_keyboard_mapping(FConnection, setup->min_keycode, count), nullptr));
    if (!mapping)
        Fail("no keyboard mapping");
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code)
        for (int column = 0; column < perCode; ++column)
            if (syms[code * perCode + column] == keysym)
                return static_cast<xcb_keycode_t>(setup->min_keycode + code);
    Fail("no key gives the keysym " + std::to_string(keysym));
}

void TXProbe::Fake(uint8_t type, xcb_keysym_t key) {
    xcb_test_fake_input(FConnection, type, KeycodeOf(key), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

// Presses every key but the last and flushes, then presses the last key, taking the time just
// before the flush that sends it. After that it releases the last key and then the others in
// reverse order. Tap({Control_L, c}) presses Ctrl, presses c, releases c, then releases Ctrl. The
// last keycode is looked up before the time is taken, so that lookup's round trip is not counted.
TXProbe::TClock::time_point TXProbe::Tap(std::initializer_list<xcb_keysym_t> keys) {
    const std::vector<xcb_keysym_t> all(keys);
    for (std::size_t i = 0; i + 1 < all.size(); ++i)
        Fake(XCB_KEY_PRESS, all[i]);
    xcb_flush(FConnection);
    const xcb_keycode_t last = KeycodeOf(all.back());
    xcb_test_fake_input(FConnection, XCB_KEY_PRESS, last, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    const auto pressed = TClock::now();
    xcb_flush(FConnection);
    xcb_test_fake_input(FConnection, XCB_KEY_RELEASE, last, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Counts from size-2 down to 0, so every held key is released and the last key is not released
    // twice.
    for (std::size_t i = all.size() - 1; i-- > 0;)
        Fake(XCB_KEY_RELEASE, all[i]);
    xcb_flush(FConnection);
    return pressed;
}

// The key stays down until Release is called with the same keysym.
void TXProbe::Hold(xcb_keysym_t key) {
    Fake(XCB_KEY_PRESS, key);
    xcb_flush(FConnection);
}

void TXProbe::Release(xcb_keysym_t key) {
    Fake(XCB_KEY_RELEASE, key);
    xcb_flush(FConnection);
}

// A create event for an id already in FWindows replaces its old state. Structure events on the
// window itself report its map, unmap and destroy, and the Damage object reports every drawn
// rectangle. Its id is not kept.
void TXProbe::Track(xcb_window_t window, TClock::time_point now) {
    if (window == FWindow)
        return;
    TWindow& state = FWindows[window];
    state = TWindow{};
    state.Created = now;
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(FConnection, window, XCB_CW_EVENT_MASK, &events);
    xcb_damage_create(FConnection, xcb_generate_id(FConnection), window,
                      XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    // What was set before the events were selected is read once here.
    ReadTitle(window, state);
    ReadClass(window, state);
    auto attributes = Reply(xcb_get_window_attributes_reply(
        FConnection, xcb_get_window_attributes(FConnection, window), nullptr));
    // A window mapped before its events were selected gets `now` as its mapping time.
    if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
        state.Viewable = true;
        state.Mapped = now;
    }
}

void TXProbe::ReadActive() {
    auto active = Reply(xcb_get_property_reply(
        FConnection,
        xcb_get_property(FConnection, 0, FRoot, Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    // 0 when the root has no active window or the value is not a single window id.
    FActive = active && xcb_get_property_value_length(active.get()) == 4
                  ? *static_cast<xcb_window_t*>(xcb_get_property_value(active.get()))
                  : 0;
}

// Prefers _NET_WM_NAME over WM_NAME and reads up to 1024 32-bit units. When neither has a value,
// the old title stays.
void TXProbe::ReadTitle(xcb_window_t window, TWindow& state) {
    for (xcb_atom_t name : {Atom("_NET_WM_NAME"), xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        auto property = Reply(xcb_get_property_reply(
            FConnection,
            xcb_get_property(FConnection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr));
        if (property && xcb_get_property_value_length(property.get()) > 0) {
            state.Title.assign(static_cast<const char*>(xcb_get_property_value(property.get())),
                               xcb_get_property_value_length(property.get()));
            return;
        }
    }
}

// WM_CLASS holds two NUL-terminated strings, and the second is kept: "lorewick\0Lorewick\0" gives
// "Lorewick". Without a NUL the class stays unchanged, and without a second NUL the rest of the
// value is taken.
void TXProbe::ReadClass(xcb_window_t window, TWindow& state) {
    auto property = Reply(xcb_get_property_reply(
        FConnection,
        xcb_get_property(FConnection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        nullptr));
    if (!property)
        return;
    const std::string value(static_cast<const char*>(xcb_get_property_value(property.get())),
                            xcb_get_property_value_length(property.get()));
    const auto split = value.find('\0');
    if (split != std::string::npos)
        state.Class = value.substr(split + 1, value.find('\0', split + 1) - split - 1);
}

void TXProbe::Serve(const xcb_selection_request_event_t& request) {
    xcb_selection_notify_event_t answer{};
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = request.time;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.property = XCB_ATOM_NONE;
    // A request that names no property gets its answer in the property named by the target.
    const xcb_atom_t property = request.property ? request.property : request.target;
    const auto owned = FOwned.find(request.selection);
    const xcb_atom_t utf8 = Atom("UTF8_STRING");
    const xcb_atom_t texts[] = {utf8, XCB_ATOM_STRING, Atom("TEXT"),
                                Atom("text/plain;charset=utf-8"), Atom("text/plain")};
    // A selection the probe does not own, or an unknown target, is answered with property None,
    // which refuses the request. An answer is sent in every case.
    if (owned != FOwned.end()) {
        if (request.target == Atom("TARGETS")) {
            std::vector<xcb_atom_t> targets(std::begin(texts), std::end(texts));
            targets.push_back(Atom("TARGETS"));
            xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, targets.size(), targets.data());
            answer.property = property;
        } else if (std::find(std::begin(texts), std::end(texts), request.target) !=
                   std::end(texts)) {
            // STRING is answered as STRING and TEXT as UTF8_STRING. Any other text target is
            // answered with its own atom as type, with the same bytes.
            const xcb_atom_t type = request.target == XCB_ATOM_STRING ? xcb_atom_t(XCB_ATOM_STRING)
                                    : request.target == Atom("TEXT")  ? utf8
                                                                      : request.target;
            xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                type, 8, owned->second.size(), owned->second.data());
            answer.property = property;
        }
    }
    xcb_send_event(FConnection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&answer));
    xcb_flush(FConnection);
}

void TXProbe::Handle(xcb_generic_event_t* event, TClock::time_point now) {
    // The high bit only marks an event sent by a client, so it is cleared before the type is
    // compared.
    const uint8_t type = event->response_type & 0x7F;
    if (type == FDamageEvent) {
        const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
        auto found = FWindows.find(damage->drawable);
        // Damage counts only while a wait is open and not yet satisfied, and only for tracked
        // windows.
        if (!FWatch || FWatch->Painted || found == FWindows.end())
            return;
        TWindow& window = found->second;
        const bool fresh =
            window.Created >= FWatch->Since || (window.Mapped && *window.Mapped >= FWatch->Since);
        if (!fresh)
            return;
        // The damage can arrive before the title change is handled, so the title is read again
        // rather than depending on that order.
        if (window.Title != FWatch->Title)
            ReadTitle(damage->drawable, window);
        if (window.Title == FWatch->Title)
            FWatch->Painted = now;
        return;
    }
    switch (type) {
    case XCB_CREATE_NOTIFY: {
        const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
        // Only direct children of the root are tracked.
        if (created->parent == FRoot)
            Track(created->window, now);
        break;
    }
    case XCB_MAP_NOTIFY: {
        const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (mapped->window == FWindow)
            FMapped = true;
        auto found = FWindows.find(mapped->window);
        // The same map can also arrive through the root's substructure selection. Only the copy
        // the window receives through its own selection updates its state, so each map is stamped
        // once.
        if (found != FWindows.end() && mapped->event == mapped->window) {
            found->second.Mapped = now;
            found->second.Viewable = true;
        }
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto* unmapped = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
        auto found = FWindows.find(unmapped->window);
        // Mapped keeps its time, so a window that was mapped and then unmapped still counts as
        // fresh for damage.
        if (found != FWindows.end())
            found->second.Viewable = false;
        break;
    }
    case XCB_DESTROY_NOTIFY:
        FWindows.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
        break;
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (property->window == FRoot && property->atom == Atom("_NET_ACTIVE_WINDOW")) {
            ReadActive();
            break;
        }
        auto found = FWindows.find(property->window);
        if (found == FWindows.end())
            break;
        if (property->atom == XCB_ATOM_WM_NAME || property->atom == Atom("_NET_WM_NAME"))
            ReadTitle(property->window, found->second);
        else if (property->atom == XCB_ATOM_WM_CLASS)
            ReadClass(property->window, found->second);
        break;
    }
    case XCB_SELECTION_REQUEST:
        Serve(*reinterpret_cast<xcb_selection_request_event_t*>(event));
        break;
    case XCB_SELECTION_CLEAR:
        // Another client has taken the selection, so the probe stops answering requests for it.
        FOwned.erase(reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection);
        break;
    default:
        break;
    }
}

// Handles events already queued, checks the connection and `done`, then waits on the connection's
// descriptor until the deadline. `done` is checked at least once, even with 0 ms. Returns false
// only when the deadline passes without `done` becoming true, and throws if the connection breaks.
template <class F> bool TXProbe::PumpUntil(F done, int milliseconds) {
    const auto deadline = TClock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
            Handle(event, TClock::now());
            free(event);
        }
        if (xcb_connection_has_error(FConnection))
            Fail("the connection to the X server broke");
        if (done())
            return true;
        const int left = MillisecondsUntil(deadline);
        if (left == 0)
            return false;
        pollfd ready{xcb_get_file_descriptor(FConnection), POLLIN, 0};
        poll(&ready, 1, left);
        // The moment of arrival: taken as the events are read, right after the wake-up.
        const auto woke = TClock::now();
        // Every event in this batch gets the wake-up time, not the later time at which it is
        // handled.
        while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
            Handle(event, woke);
            free(event);
        }
    }
}

// Handles events for the whole duration and never stops early.
void TXProbe::Pump(int milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

void TXProbe::Drain() {
    xcb_flush(FConnection);
    // Once the reply to this round trip is back, every event the server produced before it is
    // already queued, and the single pass below handles them all.
    free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
    PumpUntil([] { return true; }, 0);
}

// Returns the arrival time of the first damage to a window with this title that was made or mapped
// at or after `since`, or nothing on timeout. The watch is cleared afterwards, so damage outside a
// wait has no effect.
std::optional<TXProbe::TClock::time_point>
TXProbe::WaitPainted(const std::string& title, TClock::time_point since, int milliseconds) {
    FWatch = TWatch{title, since, std::nullopt};
    PumpUntil([this] { return FWatch->Painted.has_value(); }, milliseconds);
    const auto painted = FWatch->Painted;
    FWatch.reset();
    return painted;
}

// Returns the first tracked window found that has this class and was created at or after `since`,
// and that is viewable when `mapped` is set. Returns 0 on timeout.
xcb_window_t TXProbe::WaitWindowOfClass(const std::string& className, TClock::time_point since,
                                        bool mapped, int milliseconds) {
    xcb_window_t found = 0;
    PumpUntil(
        [&] {
            for (const auto& [window, state] : FWindows)
                if (state.Class == className && state.Created >= since &&
                    (!mapped || state.Viewable)) {
                    found = window;
                    return true;
                }
            return false;
        },
        milliseconds);
    return found;
}

// Does not pump, so it sees the state as of the last handled event. Returns 0 when no viewable
// window has this title.
xcb_window_t TXProbe::WindowTitled(const std::string& title) const {
    for (const auto& [window, state] : FWindows)
        if (state.Title == title && state.Viewable)
            return window;
    return 0;
}

// Asks the window to close with WM_DELETE_WINDOW and returns without waiting. WaitGone does the
// waiting.
void TXProbe::Close(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom("WM_PROTOCOLS");
    message.data.data32[0] = Atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(FConnection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(FConnection);
}

void TXProbe::WaitGone(xcb_window_t window, int milliseconds) {
    const bool gone = PumpUntil(
        [&] {
            auto found = FWindows.find(window);
            // A window counts as gone once it is destroyed or unmapped.
            return found == FWindows.end() || !found->second.Viewable;
        },
        milliseconds);
    if (!gone)
        Fail("a window did not go within " + std::to_string(milliseconds) + " ms");
}
