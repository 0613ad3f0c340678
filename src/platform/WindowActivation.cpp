/*
 * Raises a window on Wayland by handing the compositor an xdg-activation token. It takes Qt's
 * wl_display and the window's wl_surface, binds the xdg_activation_v1 global with one roundtrip on
 * a private event queue, sends the activate request, and destroys everything again. Nothing is
 * kept between calls, so each call binds the global anew.
 */
#include "platform/WindowActivation.h"
#include "platform/WindowSystem.h"

#include "xdg-activation-v1-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <string_view>
#include <wayland-client.h>

namespace {

// Registry callback: when the announced global is xdg_activation_v1, it binds version 1 and stores
// the proxy through `data`, which points at the local `activation` in ActivateWithToken. Every
// other global is ignored.
void BindActivation(void* data, wl_registry* registry, uint32_t name, const char* interface,
                    uint32_t) {
    if (std::string_view(interface) == xdg_activation_v1_interface.name)
        *static_cast<xdg_activation_v1**>(data) = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}
void GlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {&BindActivation, &GlobalRemoved};

} // namespace

void ActivateWithToken(QWindow* window, const QByteArray& token) {
    if (token.isEmpty() || !window || !OnWayland())
        return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
    if (!display || !surface)
        return;
    // Qt reads its connection on a queue of its own; this short exchange runs on another one, so
    // neither sees the other's events.
    wl_event_queue* queue = wl_display_create_queue(display);
    // The wrapper sends the registry request on `queue` and routes its events there, without
    // moving the display itself off Qt's queue.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    xdg_activation_v1* activation = nullptr;
    wl_registry_add_listener(registry, &RegistryListener, &activation);
    // Blocks until the compositor has announced its globals, so by now BindActivation has filled
    // `activation` if the global exists.
    wl_display_roundtrip_queue(display, queue);
    if (activation) {
        xdg_activation_v1_activate(activation, token.constData(), surface);
        xdg_activation_v1_destroy(activation);
    }
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapper);
    // Flushes so that the activate request is actually sent; nothing here waits for an answer to
    // it.
    wl_display_flush(display);
    wl_event_queue_destroy(queue);
}
