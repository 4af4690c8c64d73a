-- Writes one log line a second, and counts a frame timer that re-arms itself.
local Heartbeat = {}
Heartbeat.__index = Heartbeat

function Heartbeat.new(seconds, timerFrames)
    local self = setmetatable({seconds = seconds, timerFrames = timerFrames, elapsed = 0, beats = 0,
                               frames = 0, ticks = 0}, Heartbeat)
    self:arm()
    return self
end

-- A frame timer fires once; the callback arms the next one.
function Heartbeat:arm()
    self.timer = FrameTick(self.timerFrames, function()
        self.ticks = self.ticks + 1
        self:arm()
    end)
end

function Heartbeat:update(dt)
    self.frames = self.frames + 1
    self.elapsed = self.elapsed + dt
    if self.elapsed >= self.seconds then
        self.elapsed = self.elapsed - self.seconds
        self.beats = self.beats + 1
        Debug.Log(string.format("Heartbeat %d: %d frames, %d timer ticks", self.beats, self.frames, self.ticks))
    end
end

function Heartbeat:stop()
    if self.timer then self.timer:Destroy() end
end

return Heartbeat
