-- The sample game's connection: logs in, sends numbered (reliable) messages, answers pushes, and
-- drops what the server acknowledged from the resend queue with ProtoClean.
--
-- Message ids and bodies (JSON) agreed with the sample game server:
--   1001 Login, 1002 LoginReply, 1003 Echo, 1004 EchoReply, 1005 Push, 1006 PushAck (unnumbered),
--   1010 Ack {"ack": n}: every message numbered up to n has arrived.
local json = require "rapidjson"

local LOGIN, LOGIN_REPLY, ECHO, ECHO_REPLY, PUSH, PUSH_ACK, ACK = 1001, 1002, 1003, 1004, 1005, 1006, 1010
local CONNECT_SECONDS = 5    -- a first attempt that fails raises no event: try again after this
local PUSHES_WANTED = 2

local Session = {}
Session.__index = Session

function Session.new(ip, port, echoes)
    local self = setmetatable({ip = ip, port = port, echoes = echoes, sn = 0, answered = 0, pushes = 0,
                               acked = 0, connected = false, waited = 0, attempts = 0, done = false}, Session)
    self.socket = ClientSocket.GetInstance()
    self.socket:LuaDispatchEvent(function(sn, id, body) self:onMessage(sn, id, body) end,
                                 function(code) self:onEvent(code) end)
    ServerConfig.ChangeServerInfo(ip, port)
    self:connect()
    return self
end

function Session:connect()
    self.attempts = self.attempts + 1
    self.waited = 0
    Debug.Log(string.format("Session: connecting to %s:%d (attempt %d)", self.ip, self.port, self.attempts))
    self.socket:Connect()
end

-- A numbered message stays queued (and is sent again after a reconnection) until acknowledged.
function Session:send(id, message)
    self.sn = self.sn + 1
    self.socket:Send(self.sn, id, json.encode(message))
    return self.sn
end

function Session:update(dt)
    if self.connected then return end
    self.waited = self.waited + dt
    if self.waited >= CONNECT_SECONDS then
        Debug.LogError(string.format("Session: no connection to %s:%d after %d s", self.ip, self.port,
                                     CONNECT_SECONDS))
        self:connect()
    end
end

function Session:onEvent(code)
    if code == ClientSocket.EventCode.Connected then
        self.connected = true
        Debug.Log(string.format("Session: connected to %s:%d", self.ip, self.port))
        self:send(LOGIN, {account = "dev-player"})
    else
        self.connected = false
        Debug.LogError(string.format("Session: connection event %d, connecting again", code))
        self:connect()
    end
end

local function decode(body, what)
    local message, err = json.decode(body)
    if not message then error("Session: bad " .. what .. " body: " .. err) end
    return message
end

function Session:onMessage(sn, id, body)
    if id == ACK then
        local ack = decode(body, "acknowledgement").ack
        self.socket:ProtoClean(ack)
        self.acked = math.max(self.acked, ack)
    elseif id == LOGIN_REPLY then
        local reply = decode(body, "login reply")
        Debug.Log(string.format("Session: logged in (connection %d, a push every %s s)", reply.connection,
                                tostring(reply.pushSeconds)))
        for i = 1, self.echoes do
            self:send(ECHO, {echo = i, text = "hello " .. i})
        end
    elseif id == ECHO_REPLY then
        local echo = decode(body, "echo")
        self.answered = self.answered + 1
        Debug.Log(string.format("Session: echo %d answered: %s", echo.echo, echo.text))
    elseif id == PUSH then
        local push = decode(body, "push")
        self.pushes = self.pushes + 1
        Debug.Log(string.format("Session: push %d received (server sn %d)", push.push, sn))
        self.socket:Send(0, PUSH_ACK, json.encode({push = push.push}))  -- unnumbered: sent once, never kept
    else
        Debug.LogWarning(string.format("Session: unknown message %d (sn %d)", id, sn))
    end
    if not self.done and self.answered == self.echoes and self.pushes >= PUSHES_WANTED and self.acked == self.sn then
        self.done = true
        Debug.Log(string.format(
            "Session: messages exchanged: %d echoes answered, %d pushes acknowledged, every message up to %d acknowledged",
            self.answered, self.pushes, self.acked))
    end
end

return Session
