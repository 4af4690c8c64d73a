#pragma once
// Named, nested samples of the main thread's frame. BeginSample opens a sample inside the one open
// now, EndSample closes the innermost; while `enabled` is off both do nothing. The frame's samples
// are summed per name when the engine ends the frame (Engine::Step calls EndFrame), and the sums of
// the last finished frame stay readable until the next one ends. Times come from the steady clock,
// whatever clock drives the engine. Samples still open when the frame ends are closed there and
// reported once with a warning; an EndSample with nothing open is reported and ignored.
// Thread: main only.

#include <string>
#include <vector>

namespace kestrel {

class Profiler {
public:
    /// One name's sums over a frame.
    struct SampleStats {
        std::string name;
        int calls = 0;       // samples closed under this name
        double totalMs = 0;  // time inside them, nested samples included
        double selfMs = 0;   // the same without the time of samples nested inside
        int depth = 0;       // the least nesting depth it was seen at (0: outermost)
    };

    static bool enabled;  // on by default

    static void BeginSample(const std::string& name);
    static void EndSample();

    /// The samples of the last finished frame, in the order they were first opened.
    static const std::vector<SampleStats>& LastFrame();
    /// The last frame's sums for `name`; null when it was not sampled.
    static const SampleStats* Find(const std::string& name);
    /// Samples open now (0 between frames when every Begin had its End).
    static int openSamples();

    /// Ends the frame: closes what is still open, publishes the sums and starts a new frame.
    static void EndFrame();
    /// Forgets everything and turns the profiler back on.
    static void Reset();
};

}  // namespace kestrel
