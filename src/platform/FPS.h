#pragma once
// Frame-rate display and the timestamped on-screen log. The log is class-wide and survives scene
// loads, as does the "FPS" object that Log() creates. Thread: main.

#include <deque>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"

namespace ardenvale {

class FPS : public kestrel::Behaviour {
public:
    static constexpr size_t kMaxLogLines = 100;

    /// On-screen log mode.
    static inline bool IsScreenLog = false;
    /// Appends "text,t差dt" (t: real time in tenths of a second) while on-screen log mode is on.
    static void Log(const std::string& s);
    /// The on-screen log, oldest first.
    static const std::deque<std::string>& Lines() { return _sLogs; }

private:
    static inline float _fT = 0.0f;
    static inline std::deque<std::string> _sLogs;
};

}  // namespace ardenvale
