local T = require 'Game/Check'
local C, Runs = T.Check, T.Runs

-- A weapon trail on an inactive blade (so it is not created yet): the scripts set it up, start and
-- end it.
local blade = GameObject('export-trail')
blade:SetActive(false)
local trail = blade:AddComponent('ProceduralSimpleNew')
trail._time = 0.5
C('WeaponTrailBase', trail._time == 0.5, 'length')
Runs('WeaponTrailBase', function() trail:SetHostInfo(blade.transform, nil) end, 'host without a player')
trail:StartTrail()
C('WeaponTrailBase', trail.IsUpdating == true, 'started')
Runs('WeaponTrailBase', function() trail:EndTrail() end, 'ended')

-- An effect whose spark shows a second after it is enabled, and a fade-out of its renderers.
local effect = GameObject('export-effect')
effect:SetActive(false)
local spark = GameObject('export-spark')
local delay = effect:AddComponent('EffectDelay')
delay.Targets = { spark }
delay.DelayTime = { 1 }
C('EffectDelay', #delay.Targets == 1 and delay.DelayTime[1] == 1, 'lists')
effect:SetActive(true)
C('EffectDelay', spark.activeSelf == false, 'hidden until its delay')
local fade = effect:AddComponent('EffectRendererAlpha')
Runs('EffectRendererAlpha', function() fade:SetAlpha(0.5) end, 'fade')

-- A creature's appearance fade takes an attached wing effect once.
local creature = GameObject('export-creature')
local fadeIn = creature:AddComponent('AlphaModifier')
local wing = GameObject('export-wing'):AddComponent('WingEffect')
Runs('AlphaModifier', function() fadeIn:AddEffect(wing); fadeIn:AddEffect(wing) end, 'attach')
Runs('AlphaModifier', function() fadeIn:RemoveEffect(wing) end, 'detach')
