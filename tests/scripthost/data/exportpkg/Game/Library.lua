local T = require 'Game/Check'
local C, Near = T.Check, T.Near

local ints = List_int({3, 1})
ints:Add(2)
C('List_int', ints.Count == 3 and ints:Get(2) == 2 and ints:IndexOf(1) == 1, 'list')
C('List_int', not pcall(ints.Get, ints, 3), 'index past the end')
local floats = List_float()
floats:Add(0.5)
C('List_float', floats.Count == 1 and Near(floats:Get(0), 0.5), 'list')
local names = List_string({'a'})
names:Insert(0, 'z')
C('List_string', table.concat(names:ToTable(), ',') == 'z,a' and names:Contains('a'), 'list')

local sb = StringBuilder('x=')
sb:Append(42):Append(' ok')
C('StringBuilder', sb:ToString() == 'x=42 ok' and sb.Length == 7, 'append')

local d = DateTime(2024, 2, 28, 23, 30, 0)
local next = d:AddHours(1)
C('DateTime', next.Month == 2 and next.Day == 29 and next.Hour == 0 and next.Minute == 30, 'leap day')
C('DateTime', next:ToString('yyyy-MM-dd HH:mm') == '2024-02-29 00:30' and d < next and next:Subtract(d) == 3600,
  'format')
C('DateTime', not pcall(DateTime, 2023, 2, 29), 'no such day')

local dir = DirectoryInfo(Application.persistentDataPath .. '/export-test')
dir:Create()
C('DirectoryInfo', dir.Exists and dir.Name == 'export-test' and #dir:GetFiles() == 0, 'created')
local f = io.open(dir.FullName .. '/note.txt', 'wb')
if f then f:write('12345') f:close() end
local files = dir:GetFiles()
C('FileInfo', #files == 1 and files[1].Name == 'note.txt' and files[1].Length == 5 and files[1].Extension == '.txt',
  'file')
dir:Delete(true)
C('DirectoryInfo', not dir.Exists, 'deleted')

local parser = SecurityParser()
parser:LoadXml('<root a="1"><item name="x">text</item><item name="y"/></root>')
local root = parser:ToXml()
C('SecurityParser', root.Tag == 'root' and root:Attribute('a') == '1', 'root')
C('SecurityElement', #root.Children == 2 and root:SearchForChildByTag('item').Text == 'text'
  and root.Children[2].Attributes.name == 'y', 'children')
C('SecurityParser', not pcall(parser.LoadXml, parser, '<root><open></root>'), 'bad xml')

local before = GC.GetTotalMemory()
GC.Collect()
C('GC', before > 0 and GC.GetTotalMemory() > 0, 'memory')

local req = WebRequest.Get('http://127.0.0.1:1/none')
C('WebRequest', req.url == 'http://127.0.0.1:1/none' and req.isDone == false, 'unsent')
C('CrashReportAgent', type(CrashReportAgent.IsInitialized) == 'boolean', 'state')
