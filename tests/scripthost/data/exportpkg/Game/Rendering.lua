local T = require 'Game/Check'
local C, Near = T.Check, T.Near

local tex = Texture2D(4, 2)
tex:SetPixel(1, 1, Color.green)
C('Texture2D', tex.width == 4 and tex:GetPixel(1, 1).g == 1, 'pixels')
local rt = RenderTexture(8, 8, 0)
C('RenderTexture', rt.width == 8 and rt.format == RenderTextureFormat.ARGB32, 'size')
local mat = Material(nil)
mat:SetFloat('_Cutoff', 0.25)
mat:EnableKeyword('EXPORT_ON')
C('Material', Near(mat:GetFloat('_Cutoff'), 0.25) and mat:IsKeywordEnabled('EXPORT_ON'), 'values')

local go = GameObject('renderers')
local mr = go:AddComponent('MeshRenderer')
mr.sharedMaterial = mat
C('Renderer', mr.sharedMaterial == mat and mr.sortingOrder == 0, 'material')
local smr = GameObject('skinned'):AddComponent('SkinnedMeshRenderer')
C('SkinnedMeshRenderer', #smr.bones == 0, 'no bones')
local line = GameObject('line'):AddComponent('LineRenderer')
line.positionCount = 2
line:SetPosition(1, Vector3(0, 3, 0))
C('LineRenderer', line.positionCount == 2 and line:GetPosition(1).y == 3, 'positions')
C('LineRenderer', not pcall(function() line.positionCount = 1 << 30 end) and line.positionCount == 2, 'too many')
local trail = GameObject('trail'):AddComponent('TrailRenderer')
trail.time = 2
C('TrailRenderer', trail.time == 2 and trail.positionCount == 0, 'time')

local ps = GameObject('particles'):AddComponent('ParticleSystem')
local main = ps.main
main.maxParticles = 7
main.startSize = ParticleSystem.MinMaxCurve(2)
C('ParticleSystem.MainModule', ps.main.maxParticles == 7, 'writes through')
C('ParticleSystem.MinMaxCurve', ps.main.startSize.constant == 2, 'constant')
ps.shape.radius = 3
C('ParticleSystem.ShapeModule', ps.shape.radius == 3, 'radius')
ps.emission.rateOverTime = 4
C('ParticleSystem.EmissionModule', ps.emission.rateOverTime == 4, 'rate')
ps.sizeOverLifetime.enabled = true
C('ParticleSystem.SizeOverLifetimeModule', ps.sizeOverLifetime.enabled, 'enabled')
ps:Emit(3)
C('ParticleSystem', ps.particleCount == 3, 'emitted')

C('ScreenCapture', type(ScreenCapture.CaptureScreenshot) == 'function', 'function')
C('ShaderCache', ShaderCache.Find('Export/None') == nil, 'unknown shader')
C('GraphicsSetup', GraphicsSetup.MaxQualityLevelCount == 3, 'levels')
GraphicsManager.RolePosition = Vector3(1, 2, 3)
C('GraphicsManager', GraphicsManager.RolePosition.z == 3, 'role position')
