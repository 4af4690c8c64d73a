local T = require 'Game/Check'
local C = T.Check

-- A world effect fades its object's materials: a fade out from rest starts at full alpha.
local effect = GameObject('world effect'):AddComponent('WorldEffect')
effect.clone = true
T.Runs('WorldEffect', function() effect:FadeOut(0.5) end, 'FadeOut')
T.Runs('WorldEffect', function() effect:FadeIn(0.25) end, 'FadeIn')
C('WorldEffect', effect.clone == true, 'clone')
