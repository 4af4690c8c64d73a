local T = { failures = 0, checks = 0, covered = {} }

-- Records that `typeName` was used, and checks `ok`.
function T.Check(typeName, ok, what)
    T.covered[typeName] = true
    T.checks = T.checks + 1
    if not ok then
        T.failures = T.failures + 1
        Debug.LogError('EXPORT FAIL ' .. typeName .. ': ' .. tostring(what))
    end
end

-- Runs `fn` and checks it raised no error (for calls whose result is the absence of one).
function T.Runs(typeName, fn, what)
    local ok, err = pcall(fn)
    T.Check(typeName, ok, (what or '') .. ' ' .. tostring(err))
end

function T.Near(a, b) return math.abs(a - b) < 1e-4 end

function T.Report()
    local names = {}
    for name in pairs(T.covered) do names[#names + 1] = name end
    table.sort(names)
    Debug.Log('EXPORT COVERED ' .. table.concat(names, ' '))
    Debug.Log('EXPORT DONE ' .. T.checks .. ' checks, ' .. T.failures .. ' failed')
end

return T
