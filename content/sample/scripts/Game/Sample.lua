-- The sample game: after the host is initialised it loads a bundle through the bundle manager and
-- shows its chat panel, runs the background download to the end, and plays on the server the server
-- list names.
local json = require "rapidjson"
local Session = require "Game/Session"
local Release = require "Game/Release"
local Chat = require "Game/Chat"

local ECHOES = 3
local PANEL = "sample/panel.prefab"

local Sample = {}

local session
local lastSize = -1
local seenTotal = 0  -- the total is gone once the download ended and the new version is saved
local complete = false

local function loadPanel()
    local loader = ABDLManager.GetInstance():DownLoader(PANEL)
    local waiting = loader:IsHotFixFile() or ABDLManager.GetInstance():IsHotFixFile(PANEL)
    Debug.Log(string.format("Sample: loading bundle %s%s", PANEL, waiting and " (waits for the background download)" or ""))
    loader:Load(function(l)
        local main = l:MainAsset()
        local dependencies = ABDLManager.GetInstance():GetDependencies(PANEL, false)
        Debug.Log(string.format("Sample: bundle %s loaded: main asset %s, dependencies %s", PANEL,
                                IsNull(main) and "none" or main.name, table.concat(dependencies, ",")))
        if not IsNull(main) then
            Chat.show(BriskTools.AddChild(nil, main))
            Debug.Log("Sample: chat panel shown")
        end
    end, true, "Sample")
end

local function joinServer(text)
    local list = json.decode(text)
    if type(list) ~= "table" or type(list[1]) ~= "table" or type(list[1].ip) ~= "string" then
        Debug.LogError("Sample: the server list cannot be read: " .. tostring(text):sub(1, 200))
        return
    end
    local server = list[1]
    Debug.Log(string.format("Sample: server list: %d servers, joining %s", #list, tostring(server.name)))
    session = Session.new(server.ip, math.tointeger(server.port) or 0, ECHOES)
end

function Sample.start()
    Debug.Log(string.format("Sample: scripts started on resource version %d", Release.version))
    local update = HotFixManager.GetInstance()
    update:LuaPlayAndDownEvent(function(code)
        Debug.LogError("Sample: the background download stopped with code " .. code)
    end)
    update:StartPlayAndDown(3)
    loadPanel()
    if ServerConfig.ServerList == "" then
        Debug.Log("Sample: no server list in the server configuration: playing offline")
        return
    end
    local web = PostWebRequest.Create(TotalManager.GetInstance())
    web:PostWebForStr(ServerConfig.ServerList, "", "", joinServer)
end

function Sample.update(dt)
    if session then session:update(dt) end
    if complete then return end
    local update = HotFixManager.GetInstance()
    local size, total = update:HoxFixSize(), update:HoxFixTotalSize()
    seenTotal = math.max(seenTotal, total)
    if update:IsHoxFixComplete() then
        complete = true
        if seenTotal > 0 then
            Debug.Log("Sample: background download complete: " .. HotFixManager.GetSizeString(seenTotal))
        else
            Debug.Log("Sample: background download complete: nothing to download")
        end
    elseif size ~= lastSize then
        lastSize = size
        Debug.Log(string.format("Sample: background download %s of %s", HotFixManager.GetSizeString(size),
                                HotFixManager.GetSizeString(total)))
    end
end

return Sample
