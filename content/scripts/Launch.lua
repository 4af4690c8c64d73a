-- Entry module of the sample script package. The host runs it with "require 'Launch'"; every module
-- the package needs is required here, before OnLuaInitialization releases the script bundles.
local json = require "rapidjson"
local lpeg = require "lpeg"
local Config = require "Config/Sample"
local Protocol = require "Game/Protocol"
local Heartbeat = require "Game/Heartbeat"

-- The sample game (connection, bundles, background download) comes with the full sample package;
-- without it the package runs on its own. Any other failure of the module is an error.
local function optional(name)
    local ok, module = pcall(require, name)
    if ok then return module end
    local message = tostring(module)
    local absent = message:find("NotFind", 1, true) or message:find("not found", 1, true)
    if absent and message:find(name, 1, true) then return nil end
    error(module, 0)
end
local Sample = optional "Game/Sample"

local settings = assert(json.decode(Config.settings))

-- "1.4.2" → {1, 4, 2}
local number = lpeg.C(lpeg.R("09") ^ 1) / tonumber
local version = lpeg.Ct(number * ("." * number) ^ 0) * -1
local v = assert(version:match(Config.version), "bad version text")

-- A round trip through the protocol codec keeps the 64-bit id exact.
local hello = Protocol.read(Protocol.hello(settings.playerId, settings.greeting))
assert(hello.player_id == settings.playerId and hello.items[1].count == 3)

local heartbeat

function LaunchStart()
    heartbeat = Heartbeat.new(settings.heartbeatSeconds, settings.timerFrames)
    Debug.Log(string.format("%s %d.%d.%d started: %s", settings.greeting, v[1], v[2], v[3],
                            json.encode({hello.player_id, hello.name})))
    if Sample then Sample.start() end
end

function LaunchUpdate()
    heartbeat:update(Time.deltaTime)
    if Sample then Sample.update(Time.deltaTime) end
end

function LaunchLateUpdate()
end

function LaunchCommand(command, paused)
    Debug.Log("LaunchCommand " .. command .. " " .. tostring(paused))
end

function SceneStart()
    Debug.Log("SceneStart")
end

TotalManager.GetInstance():OnLuaInitialization()
