#include "impact/compositor/wayland_window.h"

#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace impact::compositor {

namespace {

// Three at most: one on screen, one the compositor may still be reading,
// one to draw into.
constexpr int kMaxBuffers = 3;

struct Buffer {
    wl_buffer* buffer = nullptr;
    void* pixels = nullptr;
    std::size_t bytes = 0;
    int width = 0, height = 0, stride = 0;
    bool busy = false;  // attached, not yet released by the compositor
    Target target;
};

}  // namespace

struct WaylandWindow::State {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;  // SDL's; never ours to destroy
    wl_event_queue* queue = nullptr;
    wl_display* wrapper = nullptr;  // the display as a proxy on our queue
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    std::array<Buffer, kMaxBuffers> buffers;
    Buffer* drawing = nullptr;  // handed out by Begin
    Buffer* shown = nullptr;    // attached last

    ~State() {
        for (Buffer& b : buffers) Free(b);
        if (shm) wl_shm_destroy(shm);
        if (registry) wl_registry_destroy(registry);
        if (wrapper) wl_proxy_wrapper_destroy(wrapper);
        if (display) wl_display_flush(display);
        if (queue) wl_event_queue_destroy(queue);
    }

    static void Free(Buffer& b) {
        b.target.Wrap(nullptr, 0, 0, 0, 0);  // lets go of the pixels
        if (b.buffer) wl_buffer_destroy(b.buffer);
        if (b.pixels) ::munmap(b.pixels, b.bytes);
        b.buffer = nullptr;
        b.pixels = nullptr;
        b.busy = false;
        b.width = b.height = 0;
    }

    // Our queue's events that SDL's event pump or we have read so far, and
    // whatever is waiting on the socket now, without blocking.
    void Dispatch() {
        while (wl_display_prepare_read_queue(display, queue) != 0)
            wl_display_dispatch_queue_pending(display, queue);
        wl_display_flush(display);
        pollfd ready{wl_display_get_fd(display), POLLIN, 0};
        if (::poll(&ready, 1, 0) > 0)
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
        wl_display_dispatch_queue_pending(display, queue);
    }

    bool Make(Buffer& b, int width, int height) {
        Free(b);
        // A pool's size is a 32-bit count of bytes.
        if (std::int64_t(width) * height * 4 > std::numeric_limits<std::int32_t>::max()) return false;
        const int stride = width * 4;
        const std::size_t bytes = std::size_t(stride) * std::size_t(height);
        const int fd = ::memfd_create("brimhollow-frame", MFD_CLOEXEC);
        if (fd < 0) return false;
        void* pixels = MAP_FAILED;
        if (::ftruncate(fd, off_t(bytes)) == 0)
            pixels = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (pixels == MAP_FAILED) {
            ::close(fd);
            return false;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(bytes));
        b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the memory; the pool and the descriptor are done with.
        wl_shm_pool_destroy(pool);
        ::close(fd);
        b.pixels = pixels;
        b.bytes = bytes;
        if (!b.buffer) {
            Free(b);
            return false;
        }
        static const wl_buffer_listener released{
            [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};
        wl_buffer_add_listener(b.buffer, &released, &b);
        b.width = width;
        b.height = height;
        b.stride = stride;
        // WL_SHM_FORMAT_XRGB8888 is SDL's XRGB8888, little-endian B, G, R, X.
        if (!b.target.Wrap(pixels, width, height, stride, PixmanFormat(SDL_PIXELFORMAT_XRGB8888))) {
            Free(b);
            return false;
        }
        return true;
    }
};

std::unique_ptr<WaylandWindow> WaylandWindow::Make(SDL_Window* window) {
    if (!window) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
    auto s = std::make_unique<State>();
    s->display = info.info.wl.display;
    s->surface = info.info.wl.surface;
    if (!s->display || !s->surface) return nullptr;
    // Our own queue, so binding wl_shm and the buffers' releases never run
    // inside SDL's dispatching, nor SDL's events inside ours.
    s->queue = wl_display_create_queue(s->display);
    s->wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(s->display));
    if (!s->queue || !s->wrapper) return nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(s->wrapper), s->queue);
    s->registry = wl_display_get_registry(s->wrapper);
    static const wl_registry_listener announce{
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
            auto* state = static_cast<State*>(data);
            if (!state->shm && std::strcmp(interface, wl_shm_interface.name) == 0)
                state->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(s->registry, &announce, s.get());
    if (wl_display_roundtrip_queue(s->display, s->queue) < 0 || !s->shm) return nullptr;
    return std::unique_ptr<WaylandWindow>(new WaylandWindow(std::move(s)));
}

WaylandWindow::WaylandWindow(std::unique_ptr<State> state) : s_(std::move(state)) {}
WaylandWindow::~WaylandWindow() = default;

const Target* WaylandWindow::Begin(int width, int height) {
    s_->drawing = nullptr;
    if (width <= 0 || height <= 0) return nullptr;
    s_->Dispatch();
    Buffer* pick = nullptr;
    // A free buffer of the right size first, then any free one remade.
    for (Buffer& b : s_->buffers)
        if (!b.busy && b.buffer && b.width == width && b.height == height) pick = pick ? pick : &b;
    for (Buffer& b : s_->buffers)
        if (!pick && !b.busy) pick = &b;
    if (!pick) return nullptr;
    if ((pick->width != width || pick->height != height || !pick->buffer) &&
        !s_->Make(*pick, width, height))
        return nullptr;
    s_->drawing = pick;
    return &pick->target;
}

void WaylandWindow::Present() {
    Buffer* b = s_->drawing;
    if (!b) return;
    s_->drawing = nullptr;
    b->busy = true;
    s_->shown = b;
    wl_surface_attach(s_->surface, b->buffer, 0, 0);
    wl_surface_damage(s_->surface, 0, 0, b->width, b->height);
    wl_surface_commit(s_->surface);
    wl_display_flush(s_->display);
}

bool WaylandWindow::Read(Pixels& out) const {
    const Buffer* b = s_->drawing ? s_->drawing : s_->shown;
    if (!b || !b->pixels) return false;
    out.width = b->width;
    out.height = b->height;
    out.argb.resize(std::size_t(b->width) * std::size_t(b->height));
    for (int y = 0; y < b->height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(b->pixels) +
                                                                 std::size_t(y) * std::size_t(b->stride));
        for (int x = 0; x < b->width; ++x)
            out.argb[std::size_t(y) * std::size_t(b->width) + std::size_t(x)] = row[x] | 0xff000000u;
    }
    return true;
}

}  // namespace impact::compositor
