#pragma once
// Frame-rate display and the timestamped on-screen log. The component measures the frame rate
// over windows of updateInterval seconds of real time and draws, in the immediate-mode GUI pass:
// in on-screen log mode the log (newest first) over the screen; otherwise, when
// AssetDataPath::IsFps is on, "fps:" with two decimals and its diagnostic lines.
// The log is class-wide and survives scene loads, as does the "FPS" object that Log() creates.
// Thread: main.

#include <deque>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/ui/ImmediateGui.h"

namespace ardenvale {

class FPS : public kestrel::Behaviour {
public:
    static constexpr size_t kMaxLogLines = 100;
    static constexpr size_t kMaxContentLines = 26;
    /// Seconds of real time per measurement.
    static constexpr float updateInterval = 0.5f;

    /// On-screen log mode.
    static inline bool IsScreenLog = false;
    /// Appends "text,t差dt" (t: real time in tenths of a second) while on-screen log mode is on,
    /// creating the "FPS" object when there is none.
    static void Log(const std::string& s);
    /// The on-screen log, oldest first.
    static const std::deque<std::string>& Lines() { return _sLogs; }

    /// The last measured frame rate (0 before the first window ends).
    float Fps() const { return fps; }
    /// Appends a diagnostic line, keeping the last 26; ignored in on-screen log mode.
    void AddContent(const std::string& content);
    /// The diagnostic lines joined with line breaks.
    const std::string& contentStr() const { return _contentStr; }

    /// Font size 30, red; set when the component starts.
    kestrel::GuiStyle style;

    void Start() override;
    void Update() override;
    void OnGUI() override;

private:
    double lastInterval = 0;
    int frames = 0;
    float fps = 0;
    std::deque<std::string> _content;
    std::string _contentStr;

    static inline float _fT = 0.0f;
    static inline std::deque<std::string> _sLogs;
};

}  // namespace ardenvale
