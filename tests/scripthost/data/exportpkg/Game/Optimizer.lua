-- The scene optimiser on a scene root just loaded.
local T = require 'Game/Check'
local C, Runs = T.Check, T.Runs

local root = GameObject('static scene')
local lodObject = GameObject('lamp')
lodObject.transform:SetParent(root.transform)
lodObject:AddComponent('DistanceLOD')
C('GraphicsOptimizer', GraphicsOptimizer.Layout_Normal == 2 and GraphicsOptimizer.Layout_UV2 == 16, 'layouts')
C('GraphicsOptimizer', GraphicsOptimizer.combineLayerMask == (1 | (1 << 16) | (1 << 27)), 'combined layers')
Runs('GraphicsOptimizer', function() GraphicsOptimizer.StaticBatchingCombine(root) end, 'combine')
Runs('GraphicsOptimizer', function() GraphicsOptimizer.AddLODs(root) end, 'LODs')
C('GraphicsOptimizer', not pcall(GraphicsOptimizer.OptimizeGrass, nil), 'nil root refused')
