local T = require 'Game/Check'
local C, Runs, Near = T.Check, T.Runs, T.Near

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

-- Interface listeners and rich text.
local button = GameObject('export-listened', 'RectTransform')
local listener = UIEventListener.Get(button)
listener.LongPressTime = 0.75
C('UIEventListener', UIEventListener.Get(button).LongPressTime == 0.75, 'one per object')
local chat = GameObject('export-chat', 'RectTransform'):AddComponent('LinkImageText')
chat.text = '<a href=guild>join</a>'
C('LinkImageText', chat.rawText == '<a href=guild>join</a>' and chat.text ~= chat.rawText, 'markup read')

-- Post-processing on a camera, and a camera drawn into an interface image.
local post = GameObject('export-post'):AddComponent('Camera').gameObject:AddComponent('PostEffect')
post.VignettingEnabled = true
C('PostEffect', post.VignettingEnabled and Near(PostEffect.Exp2(1), 2), 'flag and Exp2')
local viewer = GameObject('export-viewer'):AddComponent('Camera').gameObject:AddComponent('UIRenderTexture')
viewer.GrayEnabled = true
C('UIRenderTexture', viewer.GrayEnabled == true, 'grey')
local pp = viewer.postProcess
pp.intensity = 3
C('UIPostProcess', pp.intensity == 3 and viewer.postProcess.intensity == 3, 'settings live in the component')
