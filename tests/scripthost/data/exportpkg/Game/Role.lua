local T = require 'Game/Check'
local C = T.Check

-- A character without renderers: the component switches itself off and every call is harmless.
local rv = GameObject('hero'):AddComponent('RoleVision')
C('RoleVision', rv ~= nil and not rv.enabled, 'no renderers')
rv:FadeInTransparent(0.5)
rv:ApplyFlash(0.2)
rv:ApplyEffect(-1)  -- the number applied already (none): nothing to do
rv:DisableAllEffects()
C('RoleVision', rv.curretEffectID == -1 and not rv.flashing, 'all off')
C('RoleVision', rv.transparentFadeState == RoleVision.FadeState.None, 'fade state')
C('RoleVision', not RoleVision.IsRoleMaterial(Material(nil)), 'not a role material')
