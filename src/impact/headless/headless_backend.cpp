// The test backend: no window, no audio, the platform's virtual clock; the
// compositor draws a picture only when a script or a test asks for one.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "impact/compositor/canvas.h"
#include "impact/core.h"
#include "impact/headless.h"
#include "platform/headless.h"

namespace impact {
namespace {

int simulatedHz = 0;        // a pretend display, 0 none
std::string pictureRequest;  // write the next frame here

class HeadlessBackend final : public Backend {
public:
    const char* Name() const override { return "headless"; }
    bool Open(plat::WindowHandle) override {
        openedAt_ = Now();
        return true;
    }
    void Close() override { pictureRequest.clear(); }
    bool ApplySettings(bool) override { return true; }

    bool WantsFrame() const override { return !pictureRequest.empty(); }
    void Draw(const DrawList& list) override {
        // Made on the first picture: most runs never ask for one.
        if (!canvas_) canvas_ = std::make_unique<compositor::Canvas>();
        compositor::DrawList(list, canvas_->target());
    }
    void Present(bool paced) override {
        if (!pictureRequest.empty()) {
            WritePicture(*this, pictureRequest);
            pictureRequest.clear();
        }
        if (paced) SimulatedVsync();
    }
    void Wipe(float, float, float) override {}
    bool ReadPixels(Pixels& out) override {
        if (!canvas_) return false;
        out.width = kPictureWidth;
        out.height = kPictureHeight;
        canvas_->Read(out.argb);
        return true;
    }

    double Now() override { return plat::headless::Now(); }
    void Wait(double seconds) override { plat::headless::AdvanceTime(std::max(seconds, 1e-6)); }
    double RefreshPeriod() override { return simulatedHz > 0 ? 1.0 / simulatedHz : 1.0 / 75.0; }
    bool Vsync() const override { return simulatedHz > 0; }
    bool OneStepPerPass() const override { return simulatedHz <= 0; }
    bool Audio() const override { return false; }
    bool PointerToPicture(float x, float y, float& fx, float& fy) override {
        return WindowToPicture(Viewport{}, x, y, fx, fy);
    }

private:
    // The present of a vsynced display returns at its next refresh.
    void SimulatedVsync() {
        if (simulatedHz <= 0) return;
        const double now = Now();
        const double since = (now - openedAt_) * simulatedHz;
        const double next = openedAt_ + (std::floor(since + 1e-6) + 1.0) / simulatedHz;
        plat::headless::AdvanceTime(next - now);
    }

    std::unique_ptr<compositor::Canvas> canvas_;
    double openedAt_ = 0;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

namespace headless {

void SetDisplayRefresh(int hz) {
    simulatedHz = std::clamp(hz, 0, 1000);
    UpdateRenderInterval();
}

void RequestPicture(const char* pngPath) { pictureRequest = pngPath ? pngPath : ""; }

}  // namespace headless
}  // namespace impact
