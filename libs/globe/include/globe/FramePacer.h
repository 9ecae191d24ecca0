#pragma once
// When a view drawn on demand may start its next frame. A pure decision, no clock of its own:
// the caller passes its monotonic time in milliseconds and the start time of its last frame.
//
// - The operator's input (mouse, wheel, keys), a resize or an exposure, and the camera moving on
//   its own (a transition or a throw after input) draw at once: their pace is the caller's frame
//   clock, so panning stays smooth.
// - A scene changed by data alone (positions, tracks, targets, annotations) draws no sooner than
//   `dataIntervalMs` after the start of the last frame, whatever drew it. The change is not
//   dropped: it waits for that time, and the frame then drawn shows the newest state.
// - Nothing asking, nothing drawn. Before the first frame every demand draws at once.
namespace globe {

struct FrameDemand {
    bool input = false;     // operator input queued, a resize or an exposure
    bool animating = false; // the camera moves on its own
    bool data = false;      // the scene changed without input
};

constexpr long long kNoFrame = -1;

// The time (on the caller's clock) at which the next frame may start: at most `nowMs` when it may
// start at once, kNoFrame when nothing asks for one. `lastFrameStartMs` < 0: no frame drawn yet.
// `dataIntervalMs` <= 0: data draws at once too.
long long nextFrameTime(const FrameDemand &demand, long long nowMs, long long lastFrameStartMs, int dataIntervalMs);

} // namespace globe
