local T = require 'Game/Check'
local C = T.Check

-- A mirror for a character display: the scripts size it and pick its layers and background.
local mirror = GameObject('export-mirror'):AddComponent('UIWater')
C('UIWater', mirror.reflectResolution == 256 and mirror.m_ClipPlaneOffset == 0, 'defaults')
mirror.reflectResolution = 128
mirror.m_ClipPlaneOffset = 0.05
mirror.m_ReflectLayers = 1 << 27 | 1 << 12
mirror.backgroundColor = Color(0, 0, 0, 1)
C('UIWater', mirror.reflectResolution == 128 and mirror.m_ReflectLayers == (1 << 27 | 1 << 12)
  and mirror.backgroundColor.b == 0, 'settings kept')
mirror:OnWillRenderObject() -- no camera is rendering: nothing happens

-- A world effect fades its object's materials: a fade out from rest starts at full alpha.
local effect = GameObject('world effect'):AddComponent('WorldEffect')
effect.clone = true
T.Runs('WorldEffect', function() effect:FadeOut(0.5) end, 'FadeOut')
T.Runs('WorldEffect', function() effect:FadeIn(0.25) end, 'FadeIn')
C('WorldEffect', effect.clone == true, 'clone')
