local T = require 'Game/Check'
local C = T.Check

C('AssetDataPath', type(AssetDataPath.StreamingAssetsPath) == 'string' and type(AssetDataPath.IsLog) == 'boolean', 'paths')
C('ServerConfig', #ServerConfig.GetMD5HashFromString('abc') == 32, 'md5')
C('HotFixManager', HotFixManager.GetSizeString(2048):find('K') ~= nil, HotFixManager.GetSizeString(2048))
C('HotFixWindow', HotFixWindow.VersionText(1040002) == '1.0.40002', HotFixWindow.VersionText(1040002))
C('TotalManager', TotalManager.GetInstance().Initialization == false, 'starting')
C('SceneBehaviour', type(SceneBehaviour) == 'table', 'class')
C('GameUtils', GameUtils.GetBase64('hi') == 'aGk=', GameUtils.GetBase64('hi'))
C('SDKManager', SDKManager.GetInstance() ~= nil and SDKManager.GetInstance().MsdkApi ~= nil, 'instance')
C('ClientSocket', ClientSocket.EventCode.Connected ~= nil and ClientSocket.GetInstance() ~= nil, 'instance')
C('PostWebRequest', PostWebRequest.UnixTime(0) > 1600000000, 'time')
C('NimbraVoiceManager', NimbraVoiceManager.GetInstance().RealTimeBase ~= nil, 'back-end')

local manager = ABDLManager.GetInstance()
local loader = manager:DownLoader('UI/Export')
C('ABDLManager', loader == manager:DownLoader('ui/export'), 'one loader per name')
C('ABDLManager', table.concat(ABDLManager.GetAllDependencies('a', {a = {'b'}, b = {'c'}}), ',') == 'b,c', 'closure')
C('DownLoader', loader.State == DownLoaderState.None and loader.Path == 'ui/export' and #loader.BundlePath > 0, 'new')
local group = ABDownLoader.Create('ui/export', 'export', false)
group.FpsNum = 2
C('ABDownLoader', group.FpsNum == 2 and group.State == DownLoaderState.None and group.Sign == 'export'
  and group.Progress == 0, 'settings')
local temp = ABTemporary('export-temp')
C('ABTemporary', temp ~= nil, 'made')
local list = GameObject('assets'):AddComponent('AssetsList')
C('AssetsList', #list.Assets == 0, 'empty')
local fps = GameObject('fps'):AddComponent('FPS')
C('FPS', fps.Fps == 0, 'not measured yet')
