/*
 * Reads the Wayland primary selection, else the clipboard, from a short-lived process, which
 * compositors allow only to a client that holds the keyboard focus. ReadSelectionWithFocus opens a
 * display connection of its own and hands it to a TFocusedReader. Its Read runs the steps in a
 * fixed order: bind the globals and the seat's keyboard, map a one-pixel toplevel, dispatch until
 * the keyboard enters that surface, receive the text through a pipe, then request an activation
 * token tied to the focus serial. Protocol callbacks are static members that recover the reader
 * from their data pointer and set its fields, which the waiting loops test. One deadline, set once
 * in Read, bounds every wait.
 */
#include "platform/FocusedSelection.h"

#include "primary-selection-unstable-v1-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

using TClock = std::chrono::steady_clock;

// The text types a selection may be offered in, best first.
const char* const TextMimeTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain",
                                     "STRING", "TEXT"};

// Picks the best text type by the order of TextMimeTypes, not by the offer's own order: for the
// types {"text/plain", "UTF8_STRING"} it returns "UTF8_STRING". Null when no listed text type is
// offered, which makes ReceiveText pass over that selection.
const char* TextType(const std::set<std::string>& mimeTypes) {
    for (const char* type : TextMimeTypes)
        if (mimeTypes.count(type))
            return type;
    return nullptr;
}

// The whole exchange with the compositor, on a connection of its own: bind the globals, map a
// 1 x 1 transparent toplevel, wait for the keyboard focus, read, ask for a token. Listeners are
// static members that libwayland calls with the reader as their data.
class TFocusedReader {
public:
    // The display is not owned: ReadSelectionWithFocus disconnects it only after the reader is
    // destroyed.
    explicit TFocusedReader(wl_display* display) : FDisplay(display) {}
    ~TFocusedReader();

    TFocusedSelection Read(int maxBytes, int timeoutMs);

private:
    bool Bind();
    bool MapWindow();
    bool DispatchUntil(const std::function<bool()>& done);
    QByteArray ReceiveText(int maxBytes);
    QByteArray RequestToken();

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
    // Globals removed during the exchange are ignored; proxies already bound stay in use until the
    // destructor.
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}
    // Answers the compositor's liveness check; an unanswered ping can get the window treated as
    // unresponsive.
    static void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
    static void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial);
    static void ToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
    static void ToplevelClose(void*, xdg_toplevel*) {}
    static void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
    static void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
    static void Capabilities(void* data, wl_seat* seat, uint32_t capabilities);
    static void SeatName(void*, wl_seat*, const char*) {}
    // The keymap is not used, but its file descriptor now belongs to this process and is closed so
    // it does not leak.
    static void Keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
    static void Enter(void* data, wl_keyboard*, uint32_t serial, wl_surface* surface, wl_array*);
    static void Leave(void* data, wl_keyboard*, uint32_t, wl_surface*);
    static void Key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void Modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void RepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
    static void DataOffer(void* data, wl_data_device*, wl_data_offer* offer);
    static void DataEnter(void*, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
                          wl_data_offer*) {}
    static void DataLeave(void*, wl_data_device*) {}
    static void DataMotion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
    static void DataDrop(void*, wl_data_device*) {}
    static void DataSelection(void* data, wl_data_device*, wl_data_offer* offer);
    static void OfferMimeType(void* data, wl_data_offer* offer, const char* mimeType);
    static void OfferSourceActions(void*, wl_data_offer*, uint32_t) {}
    static void OfferAction(void*, wl_data_offer*, uint32_t) {}
    static void PrimaryOffer(void* data, zwp_primary_selection_device_v1*,
                             zwp_primary_selection_offer_v1* offer);
    static void PrimarySelection(void* data, zwp_primary_selection_device_v1*,
                                 zwp_primary_selection_offer_v1* offer);
    static void PrimaryMimeType(void* data, zwp_primary_selection_offer_v1* offer,
                                const char* mimeType);
    static void TokenDone(void* data, xdg_activation_token_v1*, const char* token);

    static const wl_registry_listener RegistryListener;
    static const xdg_wm_base_listener WmBaseListener;
    static const xdg_surface_listener SurfaceListener;
    static const xdg_toplevel_listener ToplevelListener;
    static const wl_seat_listener SeatListener;
    static const wl_keyboard_listener KeyboardListener;
    static const wl_data_device_listener DataDeviceListener;
    static const wl_data_offer_listener DataOfferListener;
    static const zwp_primary_selection_device_v1_listener PrimaryDeviceListener;
    static const zwp_primary_selection_offer_v1_listener PrimaryOfferListener;
    static const xdg_activation_token_v1_listener TokenListener;

    wl_display* FDisplay;
    // One budget for all of Read: the focus wait, the pipe read and the token wait all measure
    // against it, so a slow step leaves less time for the later ones.
    TClock::time_point FDeadline;
    wl_registry* FRegistry = nullptr;
    wl_compositor* FCompositor = nullptr;
    wl_shm* FShm = nullptr;
    wl_seat* FSeat = nullptr;
    wl_keyboard* FKeyboard = nullptr;
    xdg_wm_base* FWmBase = nullptr;
    wl_data_device_manager* FDataManager = nullptr;
    wl_data_device* FDataDevice = nullptr;
    zwp_primary_selection_device_manager_v1* FPrimaryManager = nullptr;
    zwp_primary_selection_device_v1* FPrimaryDevice = nullptr;
    xdg_activation_v1* FActivation = nullptr;
    wl_surface* FSurface = nullptr;
    xdg_surface* FXdgSurface = nullptr;
    xdg_toplevel* FToplevel = nullptr;
    wl_buffer* FBuffer = nullptr;
    // Set by the first configure once it is acknowledged; MapWindow waits for it before attaching
    // a buffer.
    bool FConfigured = false;
    // True only while the keyboard is on FSurface; Leave clears it whatever surface it names.
    bool FFocused = false;
    // Serial of the keyboard enter on FSurface, from which the activation token is made.
    uint32_t FFocusSerial = 0;
    // Every offer announced, with its types; the current selections point into them.
    std::map<wl_data_offer*, std::set<std::string>> FDataOffers;
    std::map<zwp_primary_selection_offer_v1*, std::set<std::string>> FPrimaryOffers;
    // The offer named by the latest clipboard selection event; null when the clipboard is empty.
    wl_data_offer* FClipboard = nullptr;
    // The offer named by the latest primary selection event; stays null when the compositor has no
    // primary selection manager.
    zwp_primary_selection_offer_v1* FPrimary = nullptr;
    // Unset until TokenDone runs, so an empty token string from the compositor is told apart from
    // no answer yet.
    std::optional<QByteArray> FToken;
};

// libwayland calls handlers by position, so each table lists them in the interface's event order.
const wl_registry_listener TFocusedReader::RegistryListener = {&Global, &GlobalRemove};
const xdg_wm_base_listener TFocusedReader::WmBaseListener = {&Ping};
const xdg_surface_listener TFocusedReader::SurfaceListener = {&SurfaceConfigure};
// xdg_wm_base is bound at version 1, so the bounds and capabilities events are not sent, but the
// table still needs all four entries.
const xdg_toplevel_listener TFocusedReader::ToplevelListener = {
    &ToplevelConfigure, &ToplevelClose, &ToplevelBounds, &ToplevelCapabilities};
const wl_seat_listener TFocusedReader::SeatListener = {&Capabilities, &SeatName};
const wl_keyboard_listener TFocusedReader::KeyboardListener = {&Keymap, &Enter,     &Leave,
                                                               &Key,    &Modifiers, &RepeatInfo};
const wl_data_device_listener TFocusedReader::DataDeviceListener = {
    &DataOffer, &DataEnter, &DataLeave, &DataMotion, &DataDrop, &DataSelection};
const wl_data_offer_listener TFocusedReader::DataOfferListener = {
    &OfferMimeType, &OfferSourceActions, &OfferAction};
const zwp_primary_selection_device_v1_listener TFocusedReader::PrimaryDeviceListener = {
    &PrimaryOffer, &PrimarySelection};
const zwp_primary_selection_offer_v1_listener TFocusedReader::PrimaryOfferListener = {
    &PrimaryMimeType};
const xdg_activation_token_v1_listener TFocusedReader::TokenListener = {&TokenDone};

// Offers go first, then the toplevel before its xdg_surface and that before the wl_surface, since
// xdg-shell requires a role object to be destroyed before its surface. The final flush sends the
// destroy requests before ReadSelectionWithFocus disconnects.
TFocusedReader::~TFocusedReader() {
    for (auto& [offer, types] : FDataOffers)
        wl_data_offer_destroy(offer);
    for (auto& [offer, types] : FPrimaryOffers)
        zwp_primary_selection_offer_v1_destroy(offer);
    if (FToplevel)
        xdg_toplevel_destroy(FToplevel);
    if (FXdgSurface)
        xdg_surface_destroy(FXdgSurface);
    if (FSurface)
        wl_surface_destroy(FSurface);
    if (FBuffer)
        wl_buffer_destroy(FBuffer);
    if (FPrimaryDevice)
        zwp_primary_selection_device_v1_destroy(FPrimaryDevice);
    if (FDataDevice)
        wl_data_device_destroy(FDataDevice);
    if (FKeyboard)
        wl_keyboard_destroy(FKeyboard);
    if (FActivation)
        xdg_activation_v1_destroy(FActivation);
    if (FPrimaryManager)
        zwp_primary_selection_device_manager_v1_destroy(FPrimaryManager);
    if (FDataManager)
        wl_data_device_manager_destroy(FDataManager);
    if (FWmBase)
        xdg_wm_base_destroy(FWmBase);
    if (FSeat)
        wl_seat_destroy(FSeat);
    if (FShm)
        wl_shm_destroy(FShm);
    if (FCompositor)
        wl_compositor_destroy(FCompositor);
    if (FRegistry)
        wl_registry_destroy(FRegistry);
    wl_display_flush(FDisplay);
}

// Each step needs the one before: without the globals there is no window, without the window no
// focus, and without the focus the compositor withholds the selections. A failure anywhere before
// the focus returns the empty result, with no token.
TFocusedSelection TFocusedReader::Read(int maxBytes, int timeoutMs) {
    FDeadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    TFocusedSelection result;
    if (!Bind() || !MapWindow() || !DispatchUntil([this] { return FFocused; }))
        return result;
    // The selections are announced before the focus; a round trip makes sure none is on its way.
    wl_display_roundtrip(FDisplay);
    // With maxBytes 5 and the text "abcdé", the bytes end halfway through é; fromUtf8 turns the
    // lone byte into U+FFFD, which the next step removes, leaving "abcd".
    result.Text = QString::fromUtf8(ReceiveText(maxBytes));
    if (result.Text.endsWith(QChar::ReplacementCharacter)) // a character cut at the limit
        result.Text.chop(1);
    result.ActivationToken = RequestToken();
    return result;
}

// The first round trip delivers every registry global to Global. The compositor, shm, xdg_wm_base,
// seat and data device manager are required; primary selection and activation are optional. The
// devices are created before the second round trip, so the seat's capabilities, which create
// FKeyboard, and any selection already set arrive during it. Without a keyboard the focus could
// never be seen, hence false.
bool TFocusedReader::Bind() {
    FRegistry = wl_display_get_registry(FDisplay);
    wl_registry_add_listener(FRegistry, &RegistryListener, this);
    if (wl_display_roundtrip(FDisplay) < 0)
        return false;
    if (!FCompositor || !FShm || !FWmBase || !FSeat || !FDataManager)
        return false;
    xdg_wm_base_add_listener(FWmBase, &WmBaseListener, this);
    wl_seat_add_listener(FSeat, &SeatListener, this);
    FDataDevice = wl_data_device_manager_get_data_device(FDataManager, FSeat);
    wl_data_device_add_listener(FDataDevice, &DataDeviceListener, this);
    if (FPrimaryManager) {
        FPrimaryDevice = zwp_primary_selection_device_manager_v1_get_device(FPrimaryManager, FSeat);
        zwp_primary_selection_device_v1_add_listener(FPrimaryDevice, &PrimaryDeviceListener, this);
    }
    return wl_display_roundtrip(FDisplay) >= 0 && FKeyboard;
}

// A window of one transparent pixel: nothing shows, but the compositor hands it the focus.
bool TFocusedReader::MapWindow() {
    FSurface = wl_compositor_create_surface(FCompositor);
    FXdgSurface = xdg_wm_base_get_xdg_surface(FWmBase, FSurface);
    xdg_surface_add_listener(FXdgSurface, &SurfaceListener, this);
    FToplevel = xdg_surface_get_toplevel(FXdgSurface);
    xdg_toplevel_add_listener(FToplevel, &ToplevelListener, this);
    xdg_toplevel_set_title(FToplevel, "Lorewick");
    xdg_toplevel_set_app_id(FToplevel, "lorewick");
    // xdg-shell wants a first commit without a buffer and then a configure, which SurfaceConfigure
    // acknowledges, before a buffer may be attached.
    wl_surface_commit(FSurface);
    if (!DispatchUntil([this] { return FConfigured; }))
        return false;

    // Shared memory for the pixel; MFD_CLOEXEC keeps the descriptor out of any child process.
    const int fd = memfd_create("lorewick-pixel", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    const int32_t size = 4; // one ARGB pixel, all zero: transparent
    if (ftruncate(fd, size) != 0) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(FShm, fd, size);
    // Offset 0, 1 x 1 pixels, stride 4 bytes: one row of one 4-byte pixel fills the 4-byte pool
    // exactly.
    FBuffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory for the compositor, so the pool object and the local
    // descriptor can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    // Attaching, damaging and committing maps the surface, which is what lets the compositor give
    // it the keyboard focus.
    wl_surface_attach(FSurface, FBuffer, 0, 0);
    wl_surface_damage(FSurface, 0, 0, 1, 1);
    wl_surface_commit(FSurface);
    return true;
}

// Runs the connection's events until `done` holds, the connection fails or the time is up.
bool TFocusedReader::DispatchUntil(const std::function<bool()>& done) {
    while (!done()) {
        // prepare_read fails while events are already queued, so those are dispatched first; that
        // alone may satisfy `done`.
        while (wl_display_prepare_read(FDisplay) != 0)
            if (wl_display_dispatch_pending(FDisplay) < 0)
                return false;
        // A prepared read must be ended by read_events or cancel_read, so the early exit cancels
        // it.
        if (done()) {
            wl_display_cancel_read(FDisplay);
            break;
        }
        // Requests queued by the callbacks, such as acknowledgements and pongs, must reach the
        // compositor before the wait, or its answers might never come.
        wl_display_flush(FDisplay);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(FDeadline - TClock::now());
        pollfd events{wl_display_get_fd(FDisplay), POLLIN, 0};
        // The wait shrinks on each pass: with 3000 ms set and 2200 ms spent, poll gets 800. Once
        // the deadline has passed, poll is not called and the loop ends as a timeout.
        const int ready = left.count() > 0 ? poll(&events, 1, static_cast<int>(left.count())) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(FDisplay);
            // An interrupted poll retries with the time that is left; a timeout or any other error
            // ends the wait with false.
            if (ready < 0 && errno == EINTR)
                continue;
            return false;
        }
        if (wl_display_read_events(FDisplay) < 0 || wl_display_dispatch_pending(FDisplay) < 0)
            return false;
    }
    return true;
}

// The primary selection's text when it offers text, else the clipboard's; read through a pipe
// that the selection's owner writes into.
QByteArray TFocusedReader::ReceiveText(int maxBytes) {
    int pipeEnds[2];
    const char* type = nullptr;
    // operator[] adds an empty type set for an offer not yet recorded, so TextType returns null
    // and the branch is skipped.
    if (FPrimary && (type = TextType(FPrimaryOffers[FPrimary]))) {
        if (pipe2(pipeEnds, O_CLOEXEC) != 0)
            return {};
        zwp_primary_selection_offer_v1_receive(FPrimary, type, pipeEnds[1]);
    } else if (FClipboard && (type = TextType(FDataOffers[FClipboard]))) {
        if (pipe2(pipeEnds, O_CLOEXEC) != 0)
            return {};
        wl_data_offer_receive(FClipboard, type, pipeEnds[1]);
    } else
        return {};
    // This process's copy of the write end must be closed, or read would never see end-of-file
    // after the owner closes its copy.
    close(pipeEnds[1]);
    // Without the flush the receive request could stay in the client's buffer, and the owner would
    // never write.
    wl_display_flush(FDisplay);

    QByteArray text;
    char buffer[4096];
    // Ends at the byte limit, end-of-file, an error or the deadline. With maxBytes 10000, two full
    // reads bring 8192 bytes and the third appends only 1808 of its 4096, which ends the loop.
    while (text.size() < maxBytes) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(FDeadline - TClock::now());
        pollfd events{pipeEnds[0], POLLIN, 0};
        // Polling before each read keeps the blocking read from outlasting the deadline.
        const int ready = left.count() > 0 ? poll(&events, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break; // the owner does not answer: keep what came
        const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(buffer, std::min<qsizetype>(count, maxBytes - text.size()));
    }
    close(pipeEnds[0]);
    return text;
}

// A token made from the focus this window was given, for the running instance to raise its own
// window with; empty when the compositor has no xdg-activation.
QByteArray TFocusedReader::RequestToken() {
    if (!FActivation)
        return {};
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(FActivation);
    xdg_activation_token_v1_add_listener(token, &TokenListener, this);
    // The focus serial and seat tie the token to the keyboard enter this window received; the
    // surface names the window that had it.
    xdg_activation_token_v1_set_serial(token, FFocusSerial, FSeat);
    xdg_activation_token_v1_set_surface(token, FSurface);
    xdg_activation_token_v1_commit(token);
    // The result is not checked: if the deadline passes first, FToken stays unset and an empty
    // token is returned.
    DispatchUntil([this] { return FToken.has_value(); });
    xdg_activation_token_v1_destroy(token);
    return FToken.value_or(QByteArray());
}

// Binds each interface the first time it is announced, at the lower of the announced version and
// the highest version these listeners are written for: a seat announced at version 9 is bound at
// 5. Later announcements of an interface already bound are ignored.
void TFocusedReader::Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                            uint32_t version) {
    auto* self = static_cast<TFocusedReader*>(data);
    const auto bind = [&](const wl_interface* type, uint32_t highest) {
        return wl_registry_bind(registry, name, type, std::min(version, highest));
    };
    const std::string_view offered(interface);
    if (offered == wl_compositor_interface.name && !self->FCompositor)
        self->FCompositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    else if (offered == wl_shm_interface.name && !self->FShm)
        self->FShm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    else if (offered == wl_seat_interface.name && !self->FSeat)
        self->FSeat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    else if (offered == xdg_wm_base_interface.name && !self->FWmBase)
        self->FWmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
    else if (offered == wl_data_device_manager_interface.name && !self->FDataManager)
        self->FDataManager =
            static_cast<wl_data_device_manager*>(bind(&wl_data_device_manager_interface, 3));
    else if (offered == zwp_primary_selection_device_manager_v1_interface.name &&
             !self->FPrimaryManager)
        self->FPrimaryManager = static_cast<zwp_primary_selection_device_manager_v1*>(
            bind(&zwp_primary_selection_device_manager_v1_interface, 1));
    else if (offered == xdg_activation_v1_interface.name && !self->FActivation)
        self->FActivation = static_cast<xdg_activation_v1*>(bind(&xdg_activation_v1_interface, 1));
}

// The acknowledgement must come before the buffer is attached; MapWindow waits on FConfigured for
// that.
void TFocusedReader::SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<TFocusedReader*>(data)->FConfigured = true;
}

// The seat may repeat its capabilities; the keyboard is fetched only once, so no second listener
// is attached.
void TFocusedReader::Capabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    auto* self = static_cast<TFocusedReader*>(data);
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !self->FKeyboard) {
        self->FKeyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(self->FKeyboard, &KeyboardListener, self);
    }
}

// Enters on other surfaces are ignored, so only this window's focus counts; the serial is kept for
// RequestToken.
void TFocusedReader::Enter(void* data, wl_keyboard*, uint32_t serial, wl_surface* surface,
                           wl_array*) {
    auto* self = static_cast<TFocusedReader*>(data);
    if (surface != self->FSurface)
        return;
    self->FFocused = true;
    self->FFocusSerial = serial;
}

void TFocusedReader::Leave(void* data, wl_keyboard*, uint32_t, wl_surface*) {
    static_cast<TFocusedReader*>(data)->FFocused = false;
}

// A new offer arrives before its mime-type events and before the selection event that names it.
// The empty entry and the listener are set up now so those events find it, and so the destructor
// destroys every offer announced.
void TFocusedReader::DataOffer(void* data, wl_data_device*, wl_data_offer* offer) {
    auto* self = static_cast<TFocusedReader*>(data);
    self->FDataOffers[offer];
    wl_data_offer_add_listener(offer, &DataOfferListener, self);
}

// The offer is null when the clipboard is cleared; ReceiveText then passes over the clipboard.
void TFocusedReader::DataSelection(void* data, wl_data_device*, wl_data_offer* offer) {
    static_cast<TFocusedReader*>(data)->FClipboard = offer;
}

void TFocusedReader::OfferMimeType(void* data, wl_data_offer* offer, const char* mimeType) {
    static_cast<TFocusedReader*>(data)->FDataOffers[offer].insert(mimeType);
}

// Same bookkeeping as DataOffer, for offers of the primary selection.
void TFocusedReader::PrimaryOffer(void* data, zwp_primary_selection_device_v1*,
                                  zwp_primary_selection_offer_v1* offer) {
    auto* self = static_cast<TFocusedReader*>(data);
    self->FPrimaryOffers[offer];
    zwp_primary_selection_offer_v1_add_listener(offer, &PrimaryOfferListener, self);
}

void TFocusedReader::PrimarySelection(void* data, zwp_primary_selection_device_v1*,
                                      zwp_primary_selection_offer_v1* offer) {
    static_cast<TFocusedReader*>(data)->FPrimary = offer;
}

void TFocusedReader::PrimaryMimeType(void* data, zwp_primary_selection_offer_v1* offer,
                                     const char* mimeType) {
    static_cast<TFocusedReader*>(data)->FPrimaryOffers[offer].insert(mimeType);
}

// Copies the token string into FToken, which ends the wait in RequestToken.
void TFocusedReader::TokenDone(void* data, xdg_activation_token_v1*, const char* token) {
    static_cast<TFocusedReader*>(data)->FToken = QByteArray(token);
}

} // namespace

std::optional<TFocusedSelection> ReadSelectionWithFocus(int maxBytes, int timeoutMs) {
    // A null name lets libwayland take the display from the environment; failing to connect is the
    // only case that yields no value.
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return std::nullopt;
    TFocusedSelection selection;
    {
        TFocusedReader reader(display);
        selection = reader.Read(maxBytes, timeoutMs);
    }
    wl_display_disconnect(display);
    // A selection is returned even when a step failed, holding an empty text and an empty token.
    return selection;
}
