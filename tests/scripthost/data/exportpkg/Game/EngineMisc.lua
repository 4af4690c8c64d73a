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

-- A video player set up to draw into a render texture; nothing is opened until it plays.
local video = GameObject('export-video'):AddComponent('VideoPlayer')
video.playOnAwake = false
video.source = VideoSource.Url
video.renderMode = VideoRenderMode.RenderTexture
video.aspectRatio = VideoAspectRatio.FitInside
video.audioOutputMode = VideoAudioOutputMode.None
video.isLooping = true
C('VideoPlayer', video.url == '' and not video.isPrepared and not video.isPlaying and video.frame == -1
  and video.texture == nil and video.isLooping, 'idle')
C('VideoSource', video.source == VideoSource.Url and VideoSource.VideoClip == 0, 'source')
C('VideoRenderMode', video.renderMode == VideoRenderMode.RenderTexture, 'render mode')
C('VideoAspectRatio', video.aspectRatio == VideoAspectRatio.FitInside, 'aspect ratio')
C('VideoAudioOutputMode', video.audioOutputMode == VideoAudioOutputMode.None, 'no sound')
