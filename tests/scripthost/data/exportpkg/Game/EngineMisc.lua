local T = require 'Game/Check'
local C, Runs = T.Check, T.Runs

-- Samples nest within a frame; their sums are read once the frame has ended.
Profiler.enabled = true
Runs('Profiler', function()
    Profiler.BeginSample('export-outer')
    Profiler.BeginSample('export-inner')
    Profiler.EndSample()
    Profiler.EndSample()
end, 'nested samples')
C('Profiler', Profiler.GetLastFrameCalls('export-never') == 0 and Profiler.GetLastFrameMs('export-never') == 0,
  'a name not sampled')

-- A ping's result arrives between frames.
local ping = Ping('127.0.0.1')
C('Ping', ping.ip == '127.0.0.1' and not ping.isDone and ping.time == -1, 'running')

-- Without sound hardware there is no capture device and nothing records.
local lo, hi = Microphone.GetDeviceCaps(nil)
C('Microphone', #Microphone.devices == 0 and not Microphone.IsRecording(nil) and Microphone.GetPosition(nil) == 0
  and lo == 0 and hi == 0, 'no devices')

local walker = GameObject('export-walker'):AddComponent('NavMeshAgent')
walker.obstacleAvoidanceType = ObstacleAvoidanceType.HighQualityObstacleAvoidance
C('ObstacleAvoidanceType', walker.obstacleAvoidanceType == ObstacleAvoidanceType.HighQualityObstacleAvoidance
  and ObstacleAvoidanceType.None == 0, 'set on an agent')
