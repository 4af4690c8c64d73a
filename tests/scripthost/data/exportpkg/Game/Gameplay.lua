local T = require 'Game/Check'
local C, Runs = T.Check, T.Runs

-- Trigger areas report the objects that carry a TablePhysical.
local area = GameObject('export-area'):AddComponent('TableTrigger')
area.Radius = 2
local entered = 0
area.EnterEvent = function(t) entered = entered + 1 end
C('TableTrigger', type(area.EnterEvent) == 'function' and entered == 0, 'handler kept')
local marked = GameObject('export-barrel'):AddComponent('TablePhysical')
marked.Tag = 'barrel'
marked.Table = { kind = 'prop' }
C('TablePhysical', marked.Tag == 'barrel' and marked.Table.kind == 'prop', 'tag and table')

-- An attack volume with nothing on the destruction layer inside pushes nothing.
local strike = GameObject('export-strike'):AddComponent('TableDestruction')
Runs('TableDestruction', function() strike:Radius(1.5, 10) end, 'sphere')
C('TableDestruction', not pcall(function() strike:Radius(-1, 10) end), 'negative radius refused')

local spin = GameObject('export-spin', 'RectTransform'):AddComponent('SpinWithMouse')
spin.Speed = 2
C('SpinWithMouse', spin.Speed == 2, 'speed')

-- Post-effect control: a camera without post-processing has no proxy until one is asked for.
local cam = GameObject('export-camera'):AddComponent('Camera')
local posts = PostEffectsManager.Instance
C('PostEffectsManager', posts ~= nil and posts:GetPostEffectProxy(cam) == nil, 'no proxy yet')
Runs('PostEffectsManager', function() posts:SetVignettingEnabled(false, cam) end, 'off without a proxy')
C('SceneDistort', type(SceneDistort.FadeIn) == 'function' and type(SceneDistort.FadeOut) == 'function', 'statics')
