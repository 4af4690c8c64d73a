-- A package that uses every exported type once, as a game would, and checks what it gets back.
-- Each module covers a group; Report logs one line per failed check and one summary line.
local T = require 'Game/Check'
require 'Game/Values'
require 'Game/Scene'
require 'Game/Rendering'
require 'Game/Ui'
require 'Game/Library'
require 'Game/Framework'
require 'Game/Gameplay'
require 'Game/Environment'
require 'Game/Optimizer'

function LaunchUpdate() end
function LaunchLateUpdate() end

T.Report()
TotalManager.GetInstance():OnLuaInitialization()
