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
